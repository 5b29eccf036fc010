#!/usr/bin/env bash
# A player in the command center of the first drawn task ("debug task=1"),
# with the mouse only: the first-time hints are clicked away, DRAW opens the
# sketch pad, a closed loop is drawn around each platform mark of the page,
# DONE takes the sketch, TRANSMIT hands the drawn regions to the level.
# Screenshots of each screen land in the artefact folder.
# Usage: command_center.sh <game program> <screenshot helper> <artefact folder>
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

game=$(realpath "$1")
shot_tool=$(realpath "$2")
mkdir -p "$3"
shots=$(realpath "$3")
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

"$game" debug task=1 >game.out 2>&1 &
pid=$!
fail() { echo "$1"; echo "--- game.out"; cat game.out; echo "--- Log.txt"; cat Log.txt 2>/dev/null; exit 1; }

window=$(timeout 60 xdotool search --sync --name '^Zephrane$' | head -n 1) || true
[ -n "$window" ] || fail "the game's window never appeared"
for _ in $(seq 1 600); do
  grep -q 'debug task=1: the command center' Log.txt 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || fail "the game ended early"
  sleep 0.1
done
grep -q 'debug task=1: the command center of "Hero Sketch"' Log.txt || fail "no command center for task 1"
# Without a window manager nothing gives the window the focus, and the game
# reads its devices only while it has it.
xdotool windowfocus --sync "$window" || true
sleep 3

# Window pixels of the 1024 x 768 back buffer: a menu position (x, y) of
# "menus.xml" in 800 x 600 from the top left, and the pad's page point (x, y)
# in -1..1.
ui() { echo "$(( $1 * 1024 / 800 )) $(( $2 * 768 / 600 ))"; }
shot() { "$shot_tool" "$window" "$shots/command-center-$1.png" >/dev/null 2>&1 || true; }
# The button stays down a few frames: a click between two frames would be
# seen by neither.
click() { xdotool mousemove --window "$window" $1 $2; sleep 0.4; xdotool mousedown 1; sleep 0.3; xdotool mouseup 1; sleep 0.4; }
pad() { awk -v x="$1" -v y="$2" 'BEGIN { printf "%d %d", 512 + 265 * x, 394.6 - 318.6 * y }'; }
# The hint dialogs close on accept; Return turns their pages.
dismiss() { for _ in 1 2 3 4 5 6; do xdotool key --window "$window" Return; sleep 0.5; done; }

shot 1-enter
click $(ui 60 200)   # DRAW
shot 2-hint
dismiss
sleep 1
shot 3-sketch-pad
# A loop of 24 steps around each platform mark, button held.
loop() {
  local cx=$1 cy=$2 r=$3
  xdotool mousemove --window "$window" $(pad "$(awk -v c="$cx" -v r="$r" 'BEGIN{print c + r}')" "$cy")
  sleep 0.2
  xdotool mousedown 1
  for i in $(seq 1 24); do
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
shot 4-loops
click $(ui 750 562)  # DONE
sleep 2
shot 5-sketched
click $(ui 60 322)   # TRANSMIT
sleep 0.5
shot 6-transmit
for _ in $(seq 1 200); do
  grep -q '^Transmit:' Log.txt && break
  sleep 0.1
done
grep '^Transmit:' Log.txt || fail "TRANSMIT did not start the level"
regions=$(sed -n 's/^Transmit: task 1, \([0-9]*\) drawn regions$/\1/p' Log.txt | head -n 1)
[ "${regions:-0}" -ge 3 ] || fail "the level got ${regions:-no} drawn regions, not the three loops"
kill -TERM "$pid"
wait "$pid" || true
echo "command center run: $regions regions transmitted"
