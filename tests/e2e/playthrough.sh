#!/usr/bin/env bash
# The shipped game played as a player would, with the mouse and keyboard
# only, in parts that each stay within a few minutes:
#   start:      the title, the menu, NEW GAME and the training ground (task 0).
#   tasks-A-B:  tasks A to B, each from its command center: the page is
#               printed, the task's new design is drawn on its sheet in the
#               design lab and built, the level is drawn on the sketch pad
#               with a closed loop around each platform mark of the printed
#               page (computed from the task's marker file), TRANSMIT, and
#               the level starts and is played.
#   boss:       CONTINUE with the boss code, the answer typed, the end; then
#               the contact sheet of every part's screenshots.
# Screenshots of every screen land in "<shots root>/<part>/", numbered in
# the order they were taken.
# Usage: playthrough.sh <part> <game> <screenshot helper> <close-window helper>
#                       <shots root> [contact-sheet tool]
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
here=$(dirname "$(realpath "$0")")
source "$here/playthrough_lib.sh"

part=$1
sheet_tool=${6:-}
[ -n "$sheet_tool" ] && sheet_tool=$(realpath "$sheet_tool")
shots_root=$(realpath -m "$5")
# Part folders sort in playing order.
case "$part" in start) folder="0-start" ;; boss) folder="9-boss" ;; *) folder="1-$part" ;; esac
pt_init "$folder" "$2" "$3" "$4" "$5"
tasks_file="$PT_DATA_SRC/tasks.xml"

# A task's attribute from the shipped task list (the task's position counts
# from 0).
task_attr() {
  tr '\n' ' ' <"$tasks_file" | sed 's/<!--[^>]*-->//g; s/<task /\n<task /g' | awk -v n="$(($1 + 1))" -v key="$2" '
    /^<task / && ++i == n { if (match($0, key "=\"[^\"]*\"")) print substr($0, RSTART + length(key) + 2, RLENGTH - length(key) - 3); exit }'
}
# The designs the task introduces (display names).
task_designs() {
  tr '\n' ' ' <"$tasks_file" | sed 's/<!--[^>]*-->//g; s/<task /\n<task /g' | awk -v n="$(($1 + 1))" '
    /^<task / && ++i == n { s = $0; while (match(s, /character="[^"]*"/)) { print substr(s, RSTART + 11, RLENGTH - 12); s = substr(s, RSTART + RLENGTH) } exit }'
}
# The sketch pad keeps a page as "Schematics/<name with _ for other than
# letters and digits>-<n>.png".
page_file() { echo "Schematics/$(echo "$1" | sed 's/[^A-Za-z0-9_]/_/g')-$2.png"; }

# The design lab's item of a design (its position in 800 x 600, ending at
# x 700): the items in "menus.xml" order.
design_item_y() {
  case "$(echo "$1" | tr 'a-z' 'A-Z')" in
    VOVUDERIR) echo 130 ;; JETPACK) echo 180 ;; FLOWER) echo 230 ;; TREE) echo 280 ;;
    DERAZEDUD) echo 330 ;; ZADUDIRE) echo 380 ;; STATUE) echo 430 ;; *) echo 0 ;;
  esac
}

# Command-center items (text items that start at x 24).
cc_click() {
  case $1 in
    RECEIVE) pt_ui_click 70 150 ;; DRAW) pt_ui_click 70 200 ;; SCAN) pt_ui_click 70 250 ;;
    TRANSMIT) pt_ui_click 70 320 ;; DESIGNLAB) pt_ui_click 70 390 ;; BACK) pt_ui_click 60 560 ;;
  esac
}
pad_done() { pt_ui_click 750 562; }

# DRAW until the sketch pad says it opened (a first-time hint may stand
# before it); echoes nothing, sets PAD_NAME and PAD_PAGE from the log line.
open_pad() {
  local from i
  from=$(pt_lines)
  cc_click DRAW
  pt_accept_until "the sketch pad" pt_logged 'Sketch pad: open "' "$from"
  local line
  line=$(tail -n +"$((from + 1))" Log.txt | grep -F 'Sketch pad: open "' | tail -n 1)
  PAD_NAME=$(echo "$line" | sed 's/^Sketch pad: open "\(.*\)" on page [0-9]*$/\1/')
  PAD_PAGE=$(echo "$line" | sed 's/^.* on page \([0-9]*\)$/\1/')
  sleep 1
}

# DONE until the page is kept.
close_pad() {
  local file=$1 i
  for ((i = 0; i < 10; ++i)); do
    pad_done
    sleep 1
    [ -s "$file" ] && return 0
  done
  pt_fail "DONE never kept the page $file"
}

# The printer has been asked for a page since line $1.
printed() { pt_logged "Printing: no printer chosen" "$1" || pt_logged "Printed " "$1" || pt_logged "Printing on " "$1"; }

# RECEIVE and YES on the fax box until the printer has been asked to print
# (no print server in the test: the log says the page is not printed).
print_page() {
  local what=$1 from i
  from=$(pt_lines)
  cc_click RECEIVE
  sleep 1
  pt_shot "$what-fax"
  for ((i = 0; i < 60; ++i)); do
    printed "$from" && break
    # YES on the box, which a click also accepts through any hint before it.
    pt_ui_click 192 384
    sleep 0.7
  done
  printed "$from" || pt_fail "YES never printed the $what"
  # The first-print hint may still stand behind the box: its pages turn on
  # accept (extra presses on no item do nothing).
  pt_move 8 8
  for ((i = 0; i < 4; ++i)); do sleep 0.4; pt_key Return; done
  sleep 1
  pt_shot "$what-printed"
}

build_design() {
  local task=$1 design=$2 y from
  y=$(design_item_y "$design")
  [ "$y" -gt 0 ] || pt_fail "no design lab item for $design"
  for ((i = 0; i < 5; ++i)); do
    cc_click DESIGNLAB
    sleep 1
    pt_ui_click 660 "$y"
    sleep 1
    open_pad
    [ "$PAD_NAME" = "$design" ] && break
    pt_log "the pad opened \"$PAD_NAME\", not the design $design: again"
    pad_done; sleep 1
  done
  [ "$PAD_NAME" = "$design" ] || pt_fail "the design lab never opened $design on the pad"
  pt_shot "task$task-$design-sheet"
  from=$(pt_lines)
  pt_draw_design
  pt_shot "task$task-$design-drawn"
  close_pad "$(page_file "$design" "$PAD_PAGE")"
  pt_wait_log "TBallooner::Balloon(): " "$from" 60
  pt_logged "Failed to balloon" "$from" && pt_fail "the drawn $design did not balloon"
  sleep 2
  pt_shot "task$task-$design-built"
  # Back to the command center: the pad must then open the task's page.
  PT_BACK_FROM_LAB=1
}

play_task() {
  local task=$1 name code from regions design
  name=$(task_attr "$task" name)
  code=$(task_attr "$task" continue)
  pt_log "task $task \"$name\" ($code)"
  from=$(pt_lines)
  pt_start debug "task=$task"
  pt_wait_log "debug task=$task: the command center of \"$name\"" "$from" 120
  sleep 3
  pt_shot "task$task-command-center"

  print_page "task$task-page"

  PT_BACK_FROM_LAB=0
  for design in $(task_designs "$task"); do
    build_design "$task" "$design"
  done

  # The level's page on the pad; from the design lab BACK comes first, and
  # is pressed again while the pad still opens a design.
  local i
  for ((i = 0; i < 5; ++i)); do
    if [ "$PT_BACK_FROM_LAB" -eq 1 ]; then cc_click BACK; sleep 1; fi
    open_pad
    [ "$PAD_NAME" = "$name" ] && break
    pt_log "the pad opened \"$PAD_NAME\", not the page of $name: again"
    pad_done; sleep 1
    PT_BACK_FROM_LAB=1
  done
  [ "$PAD_NAME" = "$name" ] || pt_fail "the pad never opened the page of $name"
  pt_shot "task$task-sketch-pad"
  pt_draw_level "$PT_DATA_SRC/$(task_attr "$task" level)"
  pt_shot "task$task-drawn"
  close_pad "$(page_file "$name" "$PAD_PAGE")"
  sleep 2
  pt_shot "task$task-sketched"

  from=$(pt_lines)
  for ((i = 0; i < 10; ++i)); do
    cc_click TRANSMIT
    sleep 1.5
    pt_logged "Transmit: task $task" "$from" && break
  done
  pt_wait_log "Transmit: task $task" "$from" 10
  regions=$(tail -n +"$((from + 1))" Log.txt | sed -n "s/^Transmit: task $task, \([0-9]*\) drawn regions$/\1/p" | head -n 1)
  [ "${regions:-0}" -ge 1 ] || pt_fail "the level of $name got no drawn regions"
  pt_wait_section "TLevel::Start()" "$from" 120
  pt_logged "bad-platforms" "$from" && pt_fail "the drawn platforms of $name could not be built"
  sleep 2
  pt_logged "Level complete" "$from" && pt_fail "the level of $name was over before it was played"
  sleep 1
  pt_shot "task$task-level-intro"
  play_level "$task" "$from"
  pt_finish
}

# The level after its start: the laser intro is skipped with Return once it
# has been seen, then the player's view.
play_level() {
  local task=$1
  sleep 3
  pt_shot "task$task-laser"
  pt_key Return
  sleep 4
  pt_shot "task$task-play"
}

case "$part" in
  start)
    pt_start
    sleep 3
    pt_shot "title"
    pt_wait_log "TState_Menu::Enter()"
    sleep 1
    pt_shot "menu"
    from=$(pt_lines)
    for ((i = 0; i < 10; ++i)); do
      pt_ui_click 400 370
      sleep 1
      pt_logged "TState_Menu: new game" "$from" && break
    done
    pt_wait_log "TState_Menu: new game" "$from" 10
    sleep 2
    pt_shot "new-game"
    pt_finish
    # Task 0 is played from its drawn page.
    from=0
    rm -f Log.txt
    pt_start debug level=0
    pt_wait_section "TLevel::Start()" 0 120
    sleep 1
    pt_shot "task0-level-intro"
    play_level 0 0
    pt_finish
    ;;
  tasks-*)
    range=${part#tasks-}
    first=${range%-*}
    last=${range#*-}
    for ((task = first; task <= last; ++task)); do
      rm -f Log.txt
      play_task "$task"
    done
    ;;
  boss)
    pt_start
    pt_wait_log "TState_Menu::Enter()"
    sleep 1
    pt_shot "menu"
    from=$(pt_lines)
    for ((i = 0; i < 10; ++i)); do
      pt_ui_click 400 430
      sleep 1.5
      pt_type QUARK
      pt_key Return
      sleep 1
      pt_logged 'TState_Continue: code "QUARK"' "$from" && break
      pt_key Escape
    done
    pt_wait_log 'Showing dialog "boss-intro"' "$from"
    sleep 2
    pt_shot "boss-intro"
    # The answer, typed until the game takes it: presses that land while
    # the intro still types its pages only turn them.
    from=$(pt_lines)
    for ((i = 0; i < 30; ++i)); do
      pt_move 8 8; sleep 0.3; pt_key Return; sleep 0.5
      pt_ui_click 400 320
      sleep 1
      pt_type STARSHIP
      [ "$i" -eq 0 ] && pt_shot "boss-answer"
      pt_key Return
      sleep 1.5
      pt_logged 'Showing dialog "boss-correct"' "$from" && break
    done
    pt_wait_log 'Showing dialog "boss-correct"' "$from" 5
    sleep 1
    pt_shot "boss-correct"
    from=$(pt_lines)
    pt_accept_until "the title menu after the boss" pt_logged "TState_Menu::Enter()" "$from"
    sleep 1
    pt_shot "the-end"
    pt_finish
    if [ -n "$sheet_tool" ]; then
      # Every part's screenshots in playing order: the parts' folders sort
      # in it, and so do the numbered files in each.
      mapfile -t all < <(find "$shots_root" -mindepth 2 -name '*.png' | sort -V)
      "$sheet_tool" "$shots_root/playthrough-contact-sheet.png" "${all[@]}" ||
        pt_fail "no contact sheet"
    fi
    ;;
  *) pt_fail "unknown part $part" ;;
esac
echo "playthrough $part: done; screenshots in $PT_SHOTS"
