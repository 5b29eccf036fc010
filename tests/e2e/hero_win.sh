#!/usr/bin/env bash
# A level played to its win under Xvfb, as a player would: the real game
# starts "debug level=0 page=FILE" on a test task whose page is a picture
# made here, the hero is steered to every star by keys sent through the X
# server (steer.sh, which reads the level's telemetry lines), and the log
# must say the level was won with every star. Screenshots of the start, the
# run and the win are kept in the artefact folder.
#   stars: blank paper, three stars to either side of the way ahead.
#   life:  a drawn square raised as a platform (the laser intro is skipped
#          with Return), a star on it, one on the ground and one above an
#          elevator's top; enemies, a butterfly, and both fairies with the
#          hero.
# Usage: hero_win.sh <run> <game program> <screenshot helper> <close-window helper> <artefact folder>
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  # An X server of its own, on a display number the server picks.
  exec "$(dirname "$(realpath "$0")")/own_display.sh" "$0" "$@"
fi
# shellcheck source=game_window.sh
source "$(dirname "$(realpath "$0")")/game_window.sh"

run=$1
here=$(dirname "$(realpath "$0")")
game=$(realpath "$2")
shot=$(realpath "$3")
closer=$(realpath "$4")
artefacts=$(realpath -m "$5")/$run
mkdir -p "$artefacts"
rm -f "$artefacts"/*.png
work=$(mktemp -d)
# The game's log stays with the screenshots.
trap 'cp -f "$work/Log.txt" "$artefacts/Log.txt" 2>/dev/null || true; rm -rf "$work"' EXIT

# A page picture: binary PGM, 256 x 256, white paper with the outlines of
# the squares given as page fractions "x0 y0 x1 y1", 3 pixels wide.
write_page() {
  local file=$1
  shift
  LC_ALL=C awk -v squares="$*" 'BEGIN {
    n = split(squares, q, " ")
    printf "P5\n256 256\n255\n"
    for (y = 0; y < 256; y++) {
      for (x = 0; x < 256; x++) {
        ink = 0
        for (i = 1; i + 3 <= n; i += 4) {
          x0 = q[i] * 256; y0 = q[i + 1] * 256; x1 = q[i + 2] * 256; y1 = q[i + 3] * 256
          inside = x >= x0 && x <= x1 && y >= y0 && y <= y1
          core = x >= x0 + 3 && x <= x1 - 3 && y >= y0 + 3 && y <= y1 - 3
          if (inside && !core) ink = 1
        }
        printf "%c", ink ? 16 : 255
      }
    }
  }' >"$file"
}

# The game reads the data folder beside itself: a copy of the program with a
# folder of links to the built data, its task list and a level of our own.
mkdir -p "$work/Data"
cp "$game" "$work/zephrane"
for file in "$(dirname "$game")"/Data/*; do
  ln -s "$file" "$work/Data/$(basename "$file")"
done
rm -f "$work/Data/tasks.xml"
case "$run" in
  stars)
    designs='<design character="Vovuderir"/>'
    write_page "$work/page.pgm"
    cat >"$work/Data/e2e-level.xml" <<'XML'
<level>
  <marker type="PLAYER" pos="0.5 0.85" angle="90" height0="0"/>
  <marker type="STAR" pos="0.5 0.65" height0="0"/>
  <marker type="STAR" pos="0.3 0.5" height0="0"/>
  <marker type="STAR" pos="0.7 0.35" height0="0"/>
</level>
XML
    ;;
  life)
    designs='<design character="Vovuderir"/><design character="Derazedud"/><design character="Zadudire"/>'
    write_page "$work/page.pgm" 0.4 0.4 0.6 0.6
    cat >"$work/Data/e2e-level.xml" <<'XML'
<level>
  <marker type="PLAYER" pos="0.5 0.9" angle="90" height0="0"/>
  <marker type="STAR" pos="0.3 0.75" height0="0"/>
  <marker type="PLATFORM_ABS" pos="0.5 0.5" height0="1"/>
  <marker type="STAR" pos="0.5 0.5" height0="1"/>
  <marker type="ELEVATOR" pos="0.75 0.6" height0="0" height1="2"/>
  <marker type="STAR" pos="0.75 0.6" height0="2"/>
  <marker type="ENEMY" pos="0.45 0.7" radius="12"/>
  <marker type="ENEMY" pos="0.2 0.3" radius="12"/>
  <marker type="BUTTERFLY" pos="0.6 0.8"/>
</level>
XML
    ;;
  *) echo "unknown run $run"; exit 2 ;;
esac
cat >"$work/Data/tasks.xml" <<XML
<tasks>
  <task name="Hero Run" level="e2e-level.xml" continue="RUN1" key="0" dialog="task-00">$designs</task>
</tasks>
XML
stars=$(grep -c 'type="STAR"' "$work/Data/e2e-level.xml")
cd "$work"

# The game takes turns with the driver: a busy machine may hold the driver
# up, never the hero's keys. The answer file is there before the game
# starts, so the game waits from the level's first line on.
# shellcheck source=steer.sh
source "$here/steer.sh"
STEER_ANSWER="$work/steer-turn"
steer_take_turns
./zephrane debug fixedstep lockstep="$STEER_ANSWER" level=0 page=page.pgm >game.out 2>&1 &
pid=$!
STEER_PID=$pid
fail() {
  echo "$1"
  steer_release 2>/dev/null || true
  echo "--- game output"; grep -v Telemetry game.out || true
  echo "--- Log.txt (the last telemetry lines)"; grep -v Telemetry Log.txt 2>/dev/null || true
  grep Telemetry Log.txt 2>/dev/null | tail -n 20 || true
  kill "$pid" 2>/dev/null || true
  exit 1
}
window=$(game_window_wait "$pid" 300) || true
[ -n "$window" ] || fail "the game's window never appeared"
# Without a window manager the keyboard goes where the X server's focus is:
# give it to the game.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true

# Waits (up to 15 min on a loaded machine) for the level to start.
for _ in $(seq 1 9000); do
  grep -q "Starting the level of task 0" Log.txt 2>/dev/null && break
  steer_alive || fail "the game ended before its level started"
  sleep 0.1
done
steer_enter_play 900 || fail "the hero never appeared"
sleep 1
"$shot" "$window" "$artefacts/hero-win-start.png" || fail "no screenshot of the start"

# Screenshots once the first star is collected and when the hero is about
# to take the last (once the last is taken the level is left at once):
# within 12 units, about a second of running, so that a driver slowed by a
# busy machine still sees the hero there at one of its steps.
midshot=0
lastshot=0
mid_run() {
  if [ "$midshot" -eq 0 ] && [[ $STEER_LINE == *" stars=1/"* ]]; then
    "$shot" "$window" "$artefacts/hero-win-run.png" || true
    midshot=1
  fi
  if [ "$lastshot" -eq 0 ] && [[ $STEER_LINE == *" stars=$((stars - 1))/$stars "* ]] &&
    awk -v d="$(steer_distance)" 'BEGIN { exit !(d >= 0 && d < 12) }'; then
    "$shot" "$window" "$artefacts/hero-win-last.png" || true
    lastshot=1
  fi
}
STEER_TICK=mid_run
outcome=0
steer_win 300 || outcome=$?
[ "$outcome" -eq 0 ] || fail "the level was not won (${STEER_STATE}); last: ${STEER_LINE}"
# What the game shows once the level is won.
sleep 2
"$shot" "$window" "$artefacts/hero-win-end.png" || true

"$closer" "$window"
for _ in $(seq 1 600); do
  steer_alive || break
  sleep 0.1
done
steer_alive && fail "the game did not end after its window was closed"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "Level complete: $stars of $stars stars" Log.txt || fail "the log does not count all $stars stars"
grep -q "Unhandled Exception" Log.txt && fail "the game crashed"
[ -s "$artefacts/hero-win-start.png" ] || fail "no start screenshot"
[ -s "$artefacts/hero-win-run.png" ] || fail "no run screenshot"
[ -s "$artefacts/hero-win-last.png" ] || fail "no screenshot at the last star"
echo "$run: the hero collected all $stars stars by the keyboard and the level was won;" \
  "$(grep -c Telemetry Log.txt) telemetry lines; screenshots in $artefacts"
