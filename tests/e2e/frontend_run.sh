#!/usr/bin/env bash
# Plays the screens around the levels under Xvfb with the keyboard and mouse,
# as a player would, checks "Log.txt" and keeps screenshots.
#   continue: the title, the menu, CONTINUE with an unknown code shows
#             "continue-invalid" and the menu returns (Escape then quits).
#   boss:     CONTINUE with "QUARK" opens the boss; a wrong answer shows
#             "boss-wrong", the right one "boss-correct", then the title menu.
#   trailer:  kiosk mode: the trailer plays after its wait and a key returns
#             to the menu.
#   newgame:  NEW GAME starts the first task, which skips the capture: its
#             level is built from the task's own page; cancel leaves the
#             level for the menu.
#   continuecode: CONTINUE with the second task's code shows
#             "continue-valid", then that task's command center announces
#             the task; cancel goes back to the menu.
# Usage: frontend_run.sh <run> <game> <close-window helper> <screenshot helper> <shots folder>
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  # An X server of its own, on a display number the server picks.
  exec "$(dirname "$(realpath "$0")")/own_display.sh" "$0" "$@"
fi
# shellcheck source=game_window.sh
source "$(dirname "$(realpath "$0")")/game_window.sh"

run=$1
game=$(realpath "$2")
closer=$(realpath "$3")
shooter=$(realpath "$4")
shots="$5/$run"
mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The game reads "Settings.cfg" and "Data/" beside itself: a copy of it in a
# folder of its own, with the build's data beside it.
cp "$game" "$work/zephrane"
ln -s "$(dirname "$game")/Data" "$work/Data"
if [ "$run" = trailer ]; then
  echo '<settings demo="true" trailerFile="Data/trailer.webm" trailerWait="8"/>' >"$work/Settings.cfg"
fi
cd "$work"

./zephrane debug fixedstep >game.out 2>&1 &
pid=$!
fail() {
  echo "$1"; echo "--- Log.txt"; cat Log.txt 2>/dev/null || true; echo "--- output"; cat game.out
  kill "$pid" 2>/dev/null || true
  exit 1
}
window=$(game_window_wait "$pid" 300) || true
[ -n "$window" ] || fail "the game's window never appeared"
loop_running() {
  [ -f Log.txt ] && awk '/^>> Init MainLoop$/ { open = 1; next } open && /^<< Finished/ { found = 1 } END { exit !found }' Log.txt
}
for _ in $(seq 1 3000); do
  loop_running && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
loop_running || fail "the main loop never started"

shot() { "$shooter" "$window" "$shots/$1.png" || fail "no screenshot $1"; }
# Waits up to 5 min for a log line holding the text, counting from line $2:
# the game runs one step of its time a frame, and a busy machine's software
# renderer can take many times the step for a frame.
wait_log() {
  for _ in $(seq 1 3000); do
    [ "$(tail -n +"${2:-1}" Log.txt | grep -cF -- "$1")" -gt 0 ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "never logged: $1"
}
lines() { wc -l <Log.txt; }
# The window is 1024 x 768: interface point (x, y) of 800 x 600 lands at
# (x * 1.28, y * 1.28).
click() {
  xdotool mousemove --window "$window" "$1" "$2"; sleep 0.3
  xdotool mousemove --window "$window" "$(($1 + 2))" "$2"; sleep 0.3
  xdotool mousedown 1; sleep 0.25; xdotool mouseup 1
}
# Clicks at (x, y) until the log shows the text from the click on: a click
# a slow frame missed is made again.
click_until() {
  local text=$1 x=$2 y=$3 from
  for _ in $(seq 1 30); do
    from=$(lines)
    click "$x" "$y"
    for _ in $(seq 1 50); do
      [ "$(tail -n +"$from" Log.txt | grep -cF -- "$text")" -gt 0 ] && return 0
      kill -0 "$pid" 2>/dev/null || fail "the game ended"
      sleep 0.1
    done
  done
  fail "clicking ($x, $y) never logged: $text"
}
key() { for k in "$@"; do xdotool keydown "$k"; sleep 0.1; xdotool keyup "$k"; done; }
# Presses the keys ($3...) in turn until the log shows the text ($1) from
# line $2 on: a loaded machine types pages and runs intros slower than any
# fixed count of presses. The mouse leaves the menus first, so no press
# picks an item.
press_until() {
  local text=$1 from=$2
  shift 2
  xdotool mousemove --window "$window" 20 20
  for _ in $(seq 1 500); do
    [ "$(tail -n +"$from" Log.txt | grep -cF -- "$text")" -gt 0 ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.6; key "$@"
  done
  fail "never logged: $text"
}
# Accepts until the log shows the text from line $2 on: the open dialog
# types its page out, turns pages and closes on the last.
dismiss_until() { press_until "$1" "$2" Return; }
# Accepts until the dialog ($1) has closed, counting from line $2.
dismiss_dialog() { dismiss_until "Dialog \"$1\" closed" "$2"; sleep 0.5; }
# The entry reads keys from the frame's input snapshot: each letter is held
# for a while so a slow frame still sees it go down.
type_code() {
  for letter in $(echo "$1" | fold -w1); do
    xdotool keydown "$letter"; sleep 0.25; xdotool keyup "$letter"; sleep 0.15
  done
}
# Waits up to 5 min for a log line, from line $1 on, holding any of the
# texts ($2...); prints the first such line.
wait_any() {
  local from=$1
  shift
  local pattern=() text
  for text in "$@"; do pattern+=(-e "$text"); done
  for _ in $(seq 1 3000); do
    found=$(tail -n +"$from" Log.txt | grep -F -m 1 "${pattern[@]}") && { echo "$found"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "never logged any of: $*"
}
# CONTINUE from the title menu with the code: a letter a loaded machine
# still missed shows in the logged code, and the code is entered again.
continue_with() {
  local code=$1 attempt from said
  for attempt in 1 2 3 4; do
    from=$(lines)
    click_until "TState_Continue::Enter()" 512 550
    sleep 0.5
    type_code "$code"
    [ "$attempt" -eq 1 ] && shot 3-continue-entry
    key Return
    said=$(wait_any "$from" 'TState_Continue: code "')
    [ "$said" = "TState_Continue: code \"$code\"" ] && return 0
    echo "attempt $attempt typed ${said#*code } instead of \"$code\"; again"
    dismiss_until "TState_Menu::Enter()" "$from"
  done
  fail "the code $code never went through the entry"
}

sleep 3
shot 1-title
wait_log "TState_Menu::Enter()"
sleep 1
shot 2-menu

case "$run" in
  continue)
    from=$(lines)
    continue_with WRONG7
    wait_log 'Showing dialog "continue-invalid"' "$from"
    sleep 2
    shot 4-continue-invalid
    from=$(lines)
    dismiss_until "TState_Menu::Enter()" "$from"
    shot 5-menu-again
    ;;
  boss)
    continue_with QUARK
    from=$(lines)
    wait_log 'Showing dialog "boss-intro"'
    sleep 2
    shot 3-boss-intro
    dismiss_dialog boss-intro "$from"
    shot 4-boss
    click_until "TState_Boss: the answer entry opens" 512 410
    sleep 0.5
    type_code PLANETS
    shot 5-boss-entry
    from=$(lines)
    key Return
    wait_log 'Showing dialog "boss-wrong"' "$from"
    sleep 2
    shot 6-boss-wrong
    dismiss_dialog boss-wrong "$from"
    # A letter missed on a loaded machine makes the answer wrong: answer
    # again until it is right.
    for attempt in 1 2 3 4; do
      click_until "TState_Boss: the answer entry opens" 512 410
      sleep 0.5
      type_code STARSHIP
      from=$(lines)
      key Return
      verdict=$(wait_any "$from" 'Showing dialog "boss-correct"' 'Showing dialog "boss-wrong"')
      case "$verdict" in *boss-correct*) break ;; esac
      [ "$attempt" -lt 4 ] || fail "the answer STARSHIP never went through the entry"
      sleep 2
      dismiss_dialog boss-wrong "$from"
    done
    sleep 2
    shot 7-boss-correct
    from=$(lines)
    dismiss_until "TState_Menu::Enter()" "$from"
    shot 8-title-menu
    ;;
  trailer)
    from=$(lines)
    wait_log "TVideoTexture::Create(): Succeeded" "$from"
    sleep 2
    shot 3-trailer
    from=$(lines)
    key Return
    wait_log "TState_Menu::Enter()" "$from"
    sleep 0.5
    shot 4-menu-after-trailer
    ;;
  newgame)
    from=$(lines)
    click_until 'StartTask(0): "Training Ground", its own page' 512 474
    wait_log "TState_Game: the level of task 0 started" "$from"
    grep -q "TLevel::Start(): a platform could not be built" Log.txt && fail "the first task's page built no level"
    sleep 2
    shot 3-level-intro
    # Accept skips the laser intro; the player then stands in the level.
    key Return
    sleep 3
    shot 4-level
    # Cancel until the level is left (the first may only skip the intro),
    # and no further: cancel at the menu would end the game.
    from=$(lines)
    press_until "TState_Game: the player left the level" "$from" Escape
    wait_log "TState_Menu::Enter()" "$from"
    sleep 0.5
    shot 5-menu-after-level
    ;;
  continuecode)
    code=$(grep -o 'name="Hero Sketch"[^>]*continue="[A-Z0-9]*"' Data/tasks.xml | sed 's/.*continue="//; s/"$//')
    [ -n "$code" ] || fail "no continue code of the second task in Data/tasks.xml"
    from=$(lines)
    continue_with "$code"
    wait_log 'Showing dialog "continue-valid"' "$from"
    sleep 2
    shot 4-continue-valid
    from=$(lines)
    dismiss_until 'Showing dialog "task-01"' "$from"
    grep -q 'StartTask(1): "Hero Sketch"' Log.txt || fail "the code did not start the second task"
    sleep 2
    shot 5-command-center
    # The announcement closes on accept; cancel then leaves the command
    # center, and no further cancel may reach the menu.
    from=$(lines)
    press_until "TState_CommandCenter: back to the menu" "$from" Return Escape
    wait_log "TState_Menu::Enter()" "$from"
    sleep 0.5
    shot 6-menu-after-command-center
    ;;
  *) fail "unknown run $run" ;;
esac

# Escape at the title menu quits: the run ends where it should, cleanly.
key Escape
for _ in $(seq 1 1500); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  "$closer" "$window" || true
  sleep 5
  fail "Escape at the title menu did not end the game"
fi
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "^Exiting" Log.txt || fail "no \"Exiting\" at the end of the log"
echo "$run: played through; screenshots in $shots"
