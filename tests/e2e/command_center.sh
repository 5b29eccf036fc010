#!/usr/bin/env bash
# A player in the command center of the first drawn task ("debug task=1",
# "Hero Sketch"), with the mouse, under Xvfb; "Log.txt" is checked and a
# screenshot of each screen is kept.
#   sketch: DRAW opens the sketch pad (its first-time hint over it), a closed
#           loop is drawn around each platform mark, DONE, TRANSMIT, and the
#           level starts with a platform on each loop.
#   scan:   the camera is a photo of the printed page with felt-pen loops
#           around the platform marks, held at a tilt (made by the photo
#           tool); SCAN, TRANSMIT, and the level starts with those platforms.
#   design: the camera is a photo of the drawn design sheet of Vovuderir; the
#           design lab, SCAN, and the design is built.
# Every wait is on a log line, and every press is repeated until the log
# shows what it did: a loaded machine may drop or delay any single one.
# Usage: command_center.sh <run> <game> <screenshot helper> <photo tool> <shots folder>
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
shooter=$(realpath "$3")
photo_tool=$(realpath "$4")
shots="$(realpath -m "$5")/command-center-$run"
mkdir -p "$shots"
rm -f "$shots"/*.png
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# A copy of the game in a folder of its own with the build's data beside it:
# its "Schematics" folder and log stay out of the build.
cp "$game" "$work/zephrane"
ln -s "$(dirname "$game")/Data" "$work/Data"
cd "$work"

fail() {
  echo "$run: $1"
  echo "--- Log.txt"; cat Log.txt 2>/dev/null || true
  echo "--- output"; cat game.out 2>/dev/null || true
  exit 1
}

# The photo the picture-file camera plays, made from the printed page (the
# tool keeps its own log in its folder, and draws offscreen).
case "$run" in
  scan) page=task=1 ;;
  design) page=design=Vovuderir ;;
  sketch) page= ;;
  *) fail "unknown run" ;;
esac
if [ -n "$page" ]; then
  mkdir photo
  (cd photo && SDL_VIDEODRIVER=offscreen "$photo_tool" "$work/Data" "$work/photo.png" "$page" >drawn.txt 2>tool.err) ||
    fail "the photo tool failed: $(cat photo/Log.txt 2>/dev/null | tail -n 5)"
  cp photo.png "$shots/0-camera-photo.png"
  export ZEPHRANE_CAMERA="$work/photo.png"
fi

./zephrane debug fixedstep task=1 >game.out 2>&1 &
pid=$!
window=$(game_window_wait "$pid" 300) || true
[ -n "$window" ] || fail "the game's window never appeared"

lines() { wc -l <Log.txt 2>/dev/null || echo 0; }
# Whether the log holds the text (fixed string) after line $2.
logged() { [ -f Log.txt ] && tail -n +"$((${2:-0} + 1))" Log.txt | grep -qF -- "$1"; }
# Waits up to $3 seconds (default 60) times five for the text after line $2:
# the game runs one step of its time a frame, and a busy machine's software
# renderer can take many times the step for a frame.
wait_log() {
  for _ in $(seq 1 $((${3:-60} * 50))); do
    logged "$1" "${2:-0}" && return 0
    kill -0 "$pid" 2>/dev/null || fail "the game ended while waiting for: $1"
    sleep 0.1
  done
  fail "never logged: $1"
}
level_started() {
  [ -f Log.txt ] && tail -n +"$(($1 + 1))" Log.txt |
    awk '/>> TLevel::Start\(\)/ { open = 1; next } open && /<< Finished/ { found = 1 } END { exit !found }'
}

wait_log 'debug task=1: the command center of "Hero Sketch"'
# Without a window manager nothing gives the window the focus, and the game
# reads its devices only while it has it.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true

# Window pixels of the 1024 x 768 back buffer: a menu position (x, y) of
# "menus.xml" in 800 x 600 from the top left, and the pad's page point (x, y)
# in -1..1.
ui() { echo "$(($1 * 1024 / 800)) $(($2 * 768 / 600))"; }
pad() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", 512 + 265 * x, 394.6 - 318.6 * y }'; }
shot() { "$shooter" "$window" "$shots/$1.png" >/dev/null 2>&1 || fail "no screenshot $1"; }
# The button stays down a few frames: a click between two frames would be
# seen by neither. The small move makes the menu see the pointer arrive.
click() {
  xdotool mousemove --window "$window" "$1" "$2"; sleep 0.3
  xdotool mousemove --window "$window" "$(($1 + 2))" "$2"; sleep 0.3
  xdotool mousedown 1; sleep 0.3; xdotool mouseup 1
}
# Return accepts a dialog (it types its page out, turns pages, closes on
# the last); with the pointer off every menu item it picks nothing else.
accept() { xdotool mousemove --window "$window" 20 20; xdotool key --window "$window" Return; }
# Clicks the menu position until the log shows the text, accepting any
# dialog on the way (hints, refusals); up to $4 rounds (default 10) of about
# 6 seconds, times five.
click_until() {
  local from
  from=$(lines)
  for _ in $(seq 1 $((${4:-10} * 5))); do
    click $(ui "$1" "$2")
    for _ in $(seq 1 10); do
      sleep 0.6
      logged "$3" "$from" && return 0
      kill -0 "$pid" 2>/dev/null || fail "the game ended while waiting for: $3"
      accept
    done
  done
  fail "never logged: $3"
}
# TRANSMIT until the level has started; then its platforms must be there.
transmit_and_check() {
  local from regions built
  from=$(lines)
  click_until 24 320 "Transmit: task 1," 10
  for _ in $(seq 1 3000); do
    level_started "$from" && break
    kill -0 "$pid" 2>/dev/null || fail "the game ended before the level started"
    sleep 0.1
  done
  level_started "$from" || fail "the level never started after TRANSMIT"
  regions=$(tail -n +"$((from + 1))" Log.txt | sed -n 's/^Transmit: task 1, \([0-9]*\) drawn regions$/\1/p' | head -n 1)
  [ "${regions:-0}" -ge 3 ] || fail "the level got ${regions:-no} drawn regions, not the three loops"
  # Each platform built logs its mesh inside the level's start.
  built=$(tail -n +"$((from + 1))" Log.txt | awk '/>> TLevel::Start\(\)/ { open = 1 } open && /TPlatforms::TPlatform::Create\(\)/ { n++ }
    open && /^<< Finished/ { exit } END { print n + 0 }')
  [ "${built:-0}" -ge 3 ] || fail "the level built ${built:-no} platforms, not one on each loop"
  logged "cannot be built" "$from" && fail "a platform could not be built"
  # The laser raises the platforms first; then the level is played.
  sleep 2
  shot 8-level-start
  sleep 8
  shot 9-level
  echo "$run: $regions drawn regions transmitted, $built platforms built"
}

sleep 2
shot 1-command-center

case "$run" in
  sketch)
    click_until 24 200 'Sketch pad: "Hero Sketch" open'
    wait_log 'Showing dialog "capture-screen-first-edit"'
    sleep 1
    shot 2-sketch-pad-hint
    for _ in 1 2 3 4 5 6 7 8; do accept; sleep 0.6; done
    sleep 1
    shot 3-sketch-pad
    # A loop of 24 steps around each platform mark, the button held; it runs
    # on two steps past its start, so that it closes even when a slow frame
    # sees the button go down late.
    loop() {
      local cx=$1 cy=$2 r=$3 x y
      xdotool mousemove --window "$window" $(pad "$(awk -v c="$cx" -v r="$r" 'BEGIN { print c + r }')" "$cy")
      sleep 0.2
      xdotool mousedown 1
      sleep 0.3
      for i in $(seq 1 26); do
        read -r x y < <(awk -v cx="$cx" -v cy="$cy" -v r="$r" -v i="$i" \
          'BEGIN { a = i * 6.2831853 / 24; printf "%f %f\n", cx + r * cos(a), cy + r * sin(a) }')
        xdotool mousemove --window "$window" $(pad "$x" "$y")
        sleep 0.08
      done
      xdotool mouseup 1
      sleep 0.3
    }
    loop -0.46 0.04 0.13
    loop 0.46 0.04 0.13
    loop 0 0.2 0.1
    sleep 0.5
    shot 4-loops
    click_until 750 562 'Sketch pad: "Hero Sketch" done'
    wait_log 'Command center: the sketched page holds'
    sleep 1.5
    shot 5-sketched
    transmit_and_check
    ;;
  scan)
    # The first SCAN shows its hint first; the page is taken once it closes.
    click_until 24 250 'Command center: the scanned page holds' 15
    sleep 1
    shot 2-scan-hint
    for _ in 1 2 3 4 5 6 7 8; do accept; sleep 0.6; done
    sleep 1
    shot 3-scanned
    transmit_and_check
    ;;
  design)
    click_until 24 390 'Command center: the design lab'
    wait_log 'Design lab: "Vovuderir" selected'
    # The player picks the design (the lab has already chosen the only one).
    click $(ui 650 130)
    sleep 2
    shot 2-design-lab
    click_until 24 250 'Design lab: "Vovuderir" built from the scanned sheet' 15
    logged 'could not be built' && fail "the design was not built"
    sleep 2
    shot 3-design-built
    click $(ui 24 320)  # SPIN
    sleep 1
    shot 4-design-spin
    echo "$run: Vovuderir built from the photo of the drawn sheet"
    ;;
esac

kill -TERM "$pid"
wait "$pid" || true
pid=
