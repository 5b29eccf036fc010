#!/usr/bin/env bash
# The shipped game played as a player would, with the mouse and keyboard
# only, in parts that each stay within a few minutes:
#   start:      the title, the menu, NEW GAME and the training ground (task 0).
#   tasks-A-B:  task A entered from the title menu with its continue code,
#               then tasks A to B: the page is printed; the task's new
#               design is drawn on its printed sheet in the design lab and
#               built; the level is drawn on the sketch pad with a closed
#               loop around each platform mark of the printed page (computed
#               from the task's marker file); TRANSMIT; the level starts and
#               the hero is steered to every star until it is won, and the
#               game goes on to the next task by itself (after task 9, to
#               the boss). Task 1's design and task 4's level come from
#               photos of drawn pages instead, through the picture-file
#               camera, so those tasks start a part.
#   boss:       CONTINUE with the boss code, the fax printed, the answer
#               typed, the end; then the contact sheet of every part.
# Screenshots of every screen land in "<shots root>/<n>-<part>/", numbered in
# the order they were taken, with the game's log of each run beside them.
# Usage: playthrough.sh <part> <game> <screenshot helper> <close-window helper>
#                       <shots root> <photo tool> [contact-sheet tool]
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  exec "$(dirname "$(realpath "$0")")/own_display.sh" "$0" "$@"
fi
here=$(dirname "$(realpath "$0")")
source "$here/playthrough_lib.sh"
# The steering driver: runs and jumps the hero to each star by the keys.
steer_driver=${PT_STEER:-$here/steer.sh}
[ -f "$steer_driver" ] && source "$steer_driver"

part=$1
photo_tool=$(realpath "$6")
sheet_tool=${7:-}
[ -n "$sheet_tool" ] && sheet_tool=$(realpath "$sheet_tool")
shots_root=$(realpath -m "$5")
# Part folders sort in playing order.
case "$part" in start) folder="0-start" ;; boss) folder="9-boss" ;; *) folder="1-$part" ;; esac
pt_init "$folder" "$2" "$3" "$4" "$5"
tasks_file="$PT_DATA_SRC/tasks.xml"
# The game's time one world step a frame, and turns taken with the steering
# driver: its answers go to a file in the game's folder.
STEER_ANSWER="$PT_WORK/steer-turn"
game_args=(debug fixedstep "lockstep=$STEER_ANSWER")

# The tasks whose design, or level, the player scans from a photo.
photo_design_task=1
photo_level_task=4
# The levels the steering driver does not win yet (blank-separated task
# numbers): they are played for a while and the stars collected are
# reported; the part goes on from the next task's code. None: a level plays
# the same on every run, whatever the menus before it took.
not_won_yet=" "

# A task's attribute from the shipped task list (tasks count from 0).
task_attr() {
  tr '\n' ' ' <"$tasks_file" | sed 's/<!--[^>]*-->//g; s/<task /\n<task /g' | awk -v n="$(($1 + 1))" -v key="$2" '
    /^<task / && ++i == n { if (match($0, key "=\"[^\"]*\"")) print substr($0, RSTART + length(key) + 2, RLENGTH - length(key) - 3); exit }'
}
# The designs the task introduces (display names).
task_designs() {
  tr '\n' ' ' <"$tasks_file" | sed 's/<!--[^>]*-->//g; s/<task /\n<task /g' | awk -v n="$(($1 + 1))" '
    /^<task / && ++i == n { s = $0; while (match(s, /character="[^"]*"/)) { print substr(s, RSTART + 11, RLENGTH - 12); s = substr(s, RSTART + RLENGTH) } exit }'
}
# The sketch pad keeps a page as "Schematics/<name>-<n>.png", every byte of
# the name other than a letter or digit written as "%" and two hex digits.
page_file() {
  local LC_ALL=C name="$1" safe="" c i
  for ((i = 0; i < ${#name}; i++)); do
    c="${name:i:1}"
    case "$c" in
      [A-Za-z0-9]) safe+="$c" ;;
      *) safe+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  echo "Schematics/$safe-$2.png"
}

# The design lab's item of a design: text items ending at x 790, in the
# order of "menus.xml".
design_item_y() {
  case "$(echo "$1" | tr 'a-z' 'A-Z')" in
    VOVUDERIR) echo 130 ;; JETPACK) echo 180 ;; FLOWER) echo 230 ;; TREE) echo 280 ;;
    DERAZEDUD) echo 330 ;; ZADUDIRE) echo 380 ;; STATUE) echo 430 ;; *) echo 0 ;;
  esac
}

# Command-center items: text items that start at x 24.
cc_xy() {
  case $1 in
    RECEIVE) echo "70 150" ;; DRAW) echo "70 200" ;; SCAN) echo "70 250" ;;
    TRANSMIT) echo "70 320" ;; DESIGNLAB) echo "70 390" ;; BACK) echo "60 560" ;;
  esac
}
cc_click() { pt_ui_click $(cc_xy "$1"); }

# Clicks interface point (x, y) until the log shows the text: a click a slow
# frame missed, or one a hint dialog took, is made again.
click_until() {
  local text=$1 x=$2 y=$3 from i j
  from=$(pt_lines)
  for ((i = 0; i < 12; ++i)); do
    pt_ui_click "$x" "$y"
    for ((j = 0; j < 30; ++j)); do
      pt_logged "$text" "$from" && return 0
      kill -0 "$PT_PID" 2>/dev/null || pt_fail "the game ended waiting for: $text"
      sleep 0.1
    done
    # A dialog in the way turns its pages on accept.
    pt_move 8 8; sleep 0.2; pt_key Return; sleep 0.3
  done
  pt_fail "clicking ($x, $y) never logged: $text"
}
cc_until() { click_until "$2" $(cc_xy "$1"); }

# Accepts until the dialog has closed (it was shown after line FROM).
close_dialog() {
  pt_accept_until "the dialog $1 to close" pt_logged "Dialog \"$1\" closed" "$2"
  sleep 0.5
}

# CONTINUE with the code from the title menu; a letter a slow frame missed
# shows in the logged code, and the code is entered again.
continue_with() {
  local code=$1 attempt from said
  for ((attempt = 0; attempt < 4; ++attempt)); do
    from=$(pt_lines)
    click_until "TState_Continue::Enter()" 400 430
    sleep 0.5
    pt_type "$code"
    pt_shot "continue-$code"
    pt_key Return
    pt_wait_log 'TState_Continue: code "' "$from"
    said=$(tail -n +"$((from + 1))" Log.txt | grep -F -m 1 'TState_Continue: code "')
    [ "$said" = "TState_Continue: code \"$code\"" ] && return 0
    pt_log "typed ${said#*code } instead of \"$code\"; again"
    pt_accept_until "the title menu" pt_logged "TState_Menu::Enter()" "$from"
  done
  pt_fail "the code $code never went through the entry"
}

# DRAW until the sketch pad opens (a first-time hint may stand before it);
# sets PAD_NAME and PAD_PAGE from its log line.
open_pad() {
  local from line
  from=$(pt_lines)
  cc_until DRAW 'Sketch pad: "'
  line=$(tail -n +"$((from + 1))" Log.txt | grep -F 'Sketch pad: "' | grep -F ' open at page ' | tail -n 1)
  PAD_NAME=$(echo "$line" | sed 's/^.*Sketch pad: "\(.*\)" open at page [0-9]*$/\1/')
  PAD_PAGE=$(echo "$line" | sed 's/^.* open at page \([0-9]*\)$/\1/')
  [ -n "$PAD_NAME" ] || pt_fail "the sketch pad did not say what it opened"
  sleep 1
}

# DONE until the pad closes with the page kept.
close_pad() {
  click_until "Sketch pad: \"$PAD_NAME\" done at page" 750 562
  [ -s "$1" ] || pt_fail "DONE did not keep the page $1"
}

# RECEIVE and YES on the fax box until the printer has been asked for the
# page (no print server in the test: the log says the page is not printed).
printed() { pt_logged "Printing: no printer chosen" "$1" || pt_logged "Printed " "$1" || pt_logged "Printing on " "$1"; }
print_page() {
  local what=$1 x=$2 y=$3 from i
  from=$(pt_lines)
  pt_ui_click "$x" "$y"
  sleep 1
  pt_shot "$what-fax"
  for ((i = 0; i < 60; ++i)); do
    printed "$from" && break
    # YES on the box; a click also turns the pages of a hint before it.
    # Every few tries the opening click again, in case a slow frame missed
    # it and there is no box to answer (the box keeps that point inactive).
    if ((i % 8 == 7)); then
      pt_ui_click "$x" "$y"
    else
      pt_ui_click 192 384
    fi
    sleep 0.5
  done
  printed "$from" || pt_fail "YES never printed the $what"
  # A hint that stood behind the box closes on accept.
  local hint
  for hint in $(tail -n +"$((from + 1))" Log.txt | sed -n 's/^.*Showing dialog "\(.*\)"$/\1/p'); do
    pt_logged "Dialog \"$hint\" closed" "$from" || close_dialog "$hint" "$from"
  done
  sleep 1
  pt_shot "$what-printed"
}

# The photo a webcam would take of a drawn page: "task=N" or "design=KIND".
make_photo() {
  local page=$1 file=$2
  mkdir -p photo
  (cd photo && SDL_VIDEODRIVER=offscreen "$photo_tool" "$PT_WORK/Data" "$file" "$page" >drawn.txt 2>tool.err) ||
    pt_fail "the photo tool failed for $page: $(tail -n 5 photo/tool.err)"
  PT_SHOT_NO=$((PT_SHOT_NO + 1))
  cp "$file" "$(printf '%s/%02d-camera-%s.png' "$PT_SHOTS" "$PT_SHOT_NO" "${page/=/-}")"
}

build_design() {
  local task=$1 design=$2 scan=$3 y from
  y=$(design_item_y "$design")
  [ "$y" -gt 0 ] || pt_fail "no design lab item for $design"
  if [ "$PT_MODE" != lab ]; then
    cc_until DESIGNLAB "Command center: the design lab"
    PT_MODE=lab
  fi
  sleep 0.5
  pt_logged "Design lab: \"$design\" selected" "$PT_TASK_FROM" || click_until "Design lab: \"$design\" selected" 765 "$y"
  sleep 1
  pt_shot "task$task-$design-lab"
  print_page "task$task-$design-sheet" $(cc_xy RECEIVE)
  from=$(pt_lines)
  if [ "$scan" = 1 ]; then
    # The sheet drawn on paper and held up to the camera.
    cc_until SCAN "Design lab: \"$design\" "
    pt_logged "Design lab: \"$design\" built from the scanned sheet" "$from" ||
      pt_fail "the photo of the drawn $design sheet did not build it"
  else
    open_pad
    [ "$PAD_NAME" = "$design" ] || pt_fail "the pad opened \"$PAD_NAME\", not the sheet of $design"
    pt_shot "task$task-$design-pad"
    pt_draw_design
    pt_shot "task$task-$design-drawn"
    close_pad "$(page_file "$design" "$PAD_PAGE")"
    pt_wait_log "Design lab: \"$design\" " "$from" 60
    pt_logged "Design lab: \"$design\" built from the sketched sheet" "$from" ||
      pt_fail "the $design drawn on the pad could not be built"
  fi
  sleep 2
  pt_shot "task$task-$design-built"
}

# The task's command center, entered from the title menu with its code and
# its announcement read.
enter_task() {
  local task=$1 code dialog from
  code=$(task_attr "$task" continue)
  dialog=$(task_attr "$task" dialog)
  from=$(pt_lines)
  continue_with "$code"
  pt_wait_log 'Showing dialog "continue-valid"' "$from"
  sleep 1.5
  pt_shot "continue-valid"
  close_dialog continue-valid "$from"
  pt_wait_log "StartTask($task): \"$(task_attr "$task" name)\"" "$from"
  pt_wait_log "Showing dialog \"$dialog\"" "$from"
  sleep 2
  pt_shot "task$task-announced"
  close_dialog "$dialog" "$from"
}

play_task() {
  local task=$1 name from regions design i scan_level=0 scan_design=0
  name=$(task_attr "$task" name)
  pt_log "task $task \"$name\""
  [ "$task" = "$photo_level_task" ] && scan_level=1
  [ "$task" = "$photo_design_task" ] && scan_design=1
  PT_TASK_FROM=$(pt_lines)
  PT_MODE=cc
  sleep 1
  pt_shot "task$task-command-center"
  print_page "task$task-page" $(cc_xy RECEIVE)

  for design in $(task_designs "$task"); do
    build_design "$task" "$design" "$scan_design"
  done
  if [ "$PT_MODE" = lab ]; then
    cc_until BACK "Command center: the command center"
    PT_MODE=cc
  fi

  from=$(pt_lines)
  if [ "$scan_level" = 1 ]; then
    # The page drawn on paper and held up to the camera.
    cc_until SCAN "Command center: the scanned page holds"
  else
    open_pad
    [ "$PAD_NAME" = "$name" ] || pt_fail "the pad opened \"$PAD_NAME\", not the page of $name"
    pt_shot "task$task-sketch-pad"
    pt_draw_level "$PT_DATA_SRC/$(task_attr "$task" level)"
    pt_shot "task$task-drawn"
    close_pad "$(page_file "$name" "$PAD_PAGE")"
    pt_wait_log "Command center: the sketched page holds" "$from" 30
  fi
  sleep 2
  pt_shot "task$task-page-taken"

  from=$(pt_lines)
  take_turns
  cc_until TRANSMIT "Transmit: task $task"
  regions=$(tail -n +"$((from + 1))" Log.txt | sed -n "s/^.*Transmit: task $task, \([0-9]*\) drawn regions$/\1/p" | head -n 1)
  [ "${regions:-0}" -ge 1 ] || pt_fail "the level of $name got no drawn regions"
  pt_wait_log "TState_Game: the level of task $task started" "$from" 120
  pt_logged "a platform could not be built" "$from" && pt_fail "the drawn platforms of $name could not be built"
  pt_logged "Level complete" "$from" && pt_fail "the level of $name was over before it was played"
  play_level "$task" "$from"
}

# Where a level's elevators stand in the world ("lifts": x,z) or its
# platforms and the heights of their tops ("steps": x,z,top, ramps left
# out), blank-separated, from its marker file and the level's height unit:
# the page's middle is the origin, its width 120 units along +x and its
# height 144 units along -z.
level_places() {
  tr '\n' ' ' <"$1" | sed 's/<!--[^>]*-->//g; s/<marker/\n<marker/g' | awk -v unit="$2" -v what="$3" '
    function attr(line, key) {
      if (match(line, key "=\"[^\"]*\"")) return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
      return ""
    }
    /^<marker/ {
      type = attr($0, "type"); if (type == "") type = "PLATFORM_ABS"
      split(attr($0, "pos"), p, /[ ,]+/)
      x = (p[1] - 0.5) * 120; z = (0.5 - p[2]) * 144
      if (type == "ELEVATOR" && what == "lifts") { printf "%s%.2f,%.2f", sep, x, z; sep = " " }
      if (type !~ /^PLATFORM_/) next
      h0 = attr($0, "height0") + 0; h1 = (attr($0, "height1") == "") ? 1 : attr($0, "height1") + 0
      base = (type ~ /_REL$/) ? top : 0
      top = base + ((type ~ /RAMP/ && h1 > h0) ? h1 : h0)
      if (type !~ /RAMP/ && what == "steps") { printf "%s%.2f,%.2f,%.2f", sep, x, z, top * unit; sep = " " }
    }'
}

# The level's height unit: higher with the jetpack, from the task that
# brings it on.
level_unit() {
  local i
  for ((i = 0; i <= $1; ++i)); do
    task_designs "$i" | grep -qx Jetpack && { echo 6; return; }
  done
  echo 4
}

# The game takes turns with the steering driver from the level's first line
# on: called before the level starts.
take_turns() {
  if declare -F steer_take_turns >/dev/null; then steer_take_turns; fi
}

# The level after its start: the laser intro is skipped, then the hero is
# steered to every star by the keyboard until the level is won. Sets
# LEVEL_WON to 1 when it was.
play_level() {
  local task=$1 from=$2 rc=0
  LEVEL_WON=0
  if ! declare -F steer_win >/dev/null; then
    sleep 2
    pt_shot "task$task-laser"
    pt_log "no steering driver: the level of task $task is not played to its end"
    pt_key Return
    sleep 3
    pt_shot "task$task-play"
    return 0
  fi
  STEER_LOG="$PT_WORK/Log.txt"
  STEER_PID=$PT_PID
  STEER_FROM=$from
  local markers
  markers="$PT_DATA_SRC/$(task_attr "$task" level)"
  STEER_UNIT=$(level_unit "$task")
  STEER_LIFTS=$(level_places "$markers" "$STEER_UNIT" lifts)
  STEER_STEPS=$(level_places "$markers" "$STEER_UNIT" steps)
  # The intro's screenshot at the game time it is skipped.
  steer_enter_play $((120 * PT_PATIENCE)) laser_shot || pt_fail "the hero of task $task never came into the level"
  sleep 1
  PT_PLAY_SHOT=$((SECONDS + 6))
  STEER_TICK=play_shots
  pt_shot "task$task-play"
  local limit=360
  [[ $not_won_yet == *" $task "* ]] && limit=90
  steer_win "$limit" || rc=$?
  STEER_TICK=""
  sleep 1.5
  case "$STEER_STATE" in
    won) pt_shot "task$task-won"; LEVEL_WON=1 ;;
    triggered)
      # The training ground ends by its triggers.
      pt_shot "task$task-triggered"
      [ "$task" = 0 ] || pt_fail "the level of task $task ended by a trigger"
      LEVEL_WON=1 ;;
    *) if [[ $not_won_yet == *" $task "* ]]; then
         pt_shot "task$task-not-won"
         pt_log "task $task: not won by the steering driver yet ($(echo "$STEER_LINE" | grep -o 'stars=[0-9/]*'))"
         return 0
       fi
       [ "$STEER_STATE" = lost ] && pt_fail "the hero lost the level of task $task"
       pt_fail "the hero did not win the level of task $task in time ($STEER_LINE)" ;;
  esac
}

laser_shot() { pt_shot "task$PT_PLAYING-laser"; }

# A screenshot every 20 s of play, for the contact sheet.
play_shots() {
  if [ $SECONDS -ge "$PT_PLAY_SHOT" ]; then
    PT_PLAY_SHOT=$((SECONDS + 20))
    pt_shot "task$PT_PLAYING-playing"
  fi
}

# Starts the game for the task (with the photo its player scans, if any)
# and enters its command center by its code.
start_task() {
  local task=$1
  rm -f Log.txt Schematics/*.png
  unset ZEPHRANE_CAMERA
  if [ "$task" = "$photo_design_task" ]; then
    make_photo "design=$(task_designs "$task" | head -n 1)" "$PT_WORK/camera.png"
    export ZEPHRANE_CAMERA="$PT_WORK/camera.png"
  elif [ "$task" = "$photo_level_task" ]; then
    make_photo "task=$task" "$PT_WORK/camera.png"
    export ZEPHRANE_CAMERA="$PT_WORK/camera.png"
  fi
  pt_start "${game_args[@]}"
  pt_wait_log "TState_Menu::Enter()"
  enter_task "$task"
}

# After a won level the game goes on to the next task by itself: its command
# center and its announcement, or with the last task won, the boss.
next_task() {
  local task=$1 from=$2 next=$(($1 + 1))
  pt_wait_log "StartTask($next)" "$from" 60
  if [ "$next" -ge "$task_count" ]; then
    pt_wait_log 'Showing dialog "boss-intro"' "$from" 60
    sleep 2
    pt_shot "boss-reached"
    return 0
  fi
  local dialog
  dialog=$(task_attr "$next" dialog)
  pt_wait_log "Showing dialog \"$dialog\"" "$from" 60
  sleep 2
  pt_shot "task$next-announced"
  close_dialog "$dialog" "$from"
}

task_count=$(tr '\n' ' ' <"$tasks_file" | sed 's/<!--[^>]*-->//g' | grep -o '<task ' | wc -l)

case "$part" in
  start)
    pt_start "${game_args[@]}"
    sleep 2
    pt_shot "title"
    pt_wait_log "TState_Menu::Enter()"
    sleep 1
    pt_shot "menu"
    from=$(pt_lines)
    take_turns
    click_until 'StartTask(0): "' 400 370
    pt_wait_log "TState_Game: the level of task 0 started" "$from" 120
    pt_logged "a platform could not be built" "$from" && pt_fail "the first task's page built no level"
    PT_PLAYING=0
    play_level 0 "$from"
    if [ "$LEVEL_WON" = 1 ]; then
      # The training's end: the Professor's dialogs, then the first task.
      pt_accept_until "the first task" pt_logged 'StartTask(1)' "$from"
      next_task 0 "$from"
    fi
    pt_finish
    ;;
  tasks-*)
    range=${part#tasks-}
    first=${range%-*}
    last=${range#*-}
    in_command_center=0
    for ((task = first; task <= last; ++task)); do
      if [ "$in_command_center" = 0 ]; then
        [ -n "$PT_PID" ] && pt_finish
        start_task "$task"
      fi
      PT_PLAYING=$task
      from=$(pt_lines)
      play_task "$task"
      in_command_center=0
      if [ "$LEVEL_WON" = 1 ]; then
        next_task "$task" "$from"
        in_command_center=1
      fi
    done
    pt_finish
    ;;
  boss)
    pt_start "${game_args[@]}"
    pt_wait_log "TState_Menu::Enter()"
    sleep 1
    pt_shot "menu"
    from=$(pt_lines)
    continue_with QUARK
    pt_wait_log 'Showing dialog "boss-intro"' "$from"
    sleep 2
    pt_shot "boss-intro"
    close_dialog boss-intro "$from"
    pt_shot "boss"
    print_page "boss-puzzle" 400 250
    # The answer, typed again if a slow frame missed a letter.
    for ((i = 0; i < 4; ++i)); do
      click_until "TState_Boss: the answer entry opens" 400 320
      sleep 0.5
      pt_type STARSHIP
      [ "$i" -eq 0 ] && pt_shot "boss-answer"
      from=$(pt_lines)
      pt_key Return
      for ((j = 0; j < 300; ++j)); do
        pt_logged 'Showing dialog "boss-' "$from" && break
        sleep 0.1
      done
      pt_logged 'Showing dialog "boss-correct"' "$from" && break
      pt_logged 'Showing dialog "boss-wrong"' "$from" || pt_fail "the answer got no verdict"
      close_dialog boss-wrong "$from"
    done
    pt_logged 'Showing dialog "boss-correct"' "$from" || pt_fail "the answer STARSHIP never went through"
    sleep 2
    pt_shot "boss-correct"
    close_dialog boss-correct "$from"
    pt_wait_log "TState_Menu::Enter()" "$from"
    sleep 1
    pt_shot "the-end"
    pt_finish
    if [ -n "$sheet_tool" ]; then
      # Every part's screenshots in playing order: the part folders sort in
      # it, and so do the numbered files in each.
      mapfile -t all < <(find "$shots_root" -mindepth 2 -name '*.png' | sort -V)
      "$sheet_tool" --columns 6 "$shots_root/playthrough-contact-sheet.png" "${all[@]}" ||
        pt_fail "no contact sheet"
    fi
    ;;
  *) pt_fail "unknown part $part" ;;
esac
echo "playthrough $part: done; screenshots in $PT_SHOTS"
