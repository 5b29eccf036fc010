#!/usr/bin/env bash
# A level played to its end under Xvfb, as a player would: the real game
# starts "debug level=0 page=FILE" on a test task (a plain paper page, the
# hero at the bottom facing up the page, two stars straight ahead), the up
# arrow is held through the X server until every star is collected, and the
# log must say the level was won. Screenshots of the start, the run and the
# win are kept in the artefact folder.
# Usage: hero_win.sh <game program> <screenshot helper> <close-window helper> <artefact folder>
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

game=$(realpath "$1")
shot=$(realpath "$2")
closer=$(realpath "$3")
artefacts=$(realpath -m "$4")
mkdir -p "$artefacts"
rm -f "$artefacts"/hero-win-*.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The game reads the data folder beside itself: a copy of the program with a
# folder of links to the built data, its task list and a level of our own.
mkdir -p "$work/Data"
cp "$game" "$work/zephrane"
for file in "$(dirname "$game")"/Data/*; do
  ln -s "$file" "$work/Data/$(basename "$file")"
done
rm -f "$work/Data/tasks.xml"
cat >"$work/Data/tasks.xml" <<'XML'
<tasks>
  <task name="Straight Run" level="e2e-run.xml" continue="RUN1" key="0" dialog="task-00">
    <design character="Vovuderir"/>
  </task>
</tasks>
XML
cat >"$work/Data/e2e-run.xml" <<'XML'
<level>
  <marker type="PLAYER" pos="0.5 0.85" angle="90" height0="0"/>
  <marker type="STAR" pos="0.5 0.6" height0="0"/>
  <marker type="STAR" pos="0.5 0.35" height0="0"/>
</level>
XML
cd "$work"

"$work/zephrane" debug level=0 page=no-page.png >game.out 2>&1 &
pid=$!
fail() {
  echo "$1"
  echo "--- game output"; cat game.out
  echo "--- Log.txt"; cat Log.txt 2>/dev/null || true
  xdotool keyup Up 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  exit 1
}
window=$(timeout 60 xdotool search --sync --name '^Zephrane$' | head -n 1) || true
[ -n "$window" ] || fail "the game's window never appeared"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true

# The level has started once its timed section has closed.
started() { [ -f Log.txt ] && awk '/>> TLevel::Start\(\)/ { open = 1; next } open && /<< Finished/ { found = 1 } END { exit !found }' Log.txt; }
for _ in $(seq 1 900); do
  started && break
  kill -0 "$pid" 2>/dev/null || fail "the game ended before its level started"
  sleep 0.1
done
started || fail "the level never started"
sleep 2
"$shot" "$window" "$artefacts/hero-win-start.png" || fail "no screenshot of the start"

# Run up the page until the level is won (two stars 36 units apart, the
# first 36 units ahead: about six seconds at full speed).
won() { grep -q "Level complete" Log.txt; }
xdotool keydown Up
midshot=0
for tick in $(seq 1 900); do
  won && break
  kill -0 "$pid" 2>/dev/null || fail "the game ended during the run"
  if [ "$midshot" -eq 0 ] && [ "$tick" -ge 25 ]; then
    "$shot" "$window" "$artefacts/hero-win-run.png" || true
    midshot=1
  fi
  sleep 0.1
done
xdotool keyup Up
won || fail "the level was never won"
sleep 1
"$shot" "$window" "$artefacts/hero-win-end.png" || true

"$closer" "$window"
for _ in $(seq 1 600); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the game did not end after its window was closed"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
grep -q "Level complete: 2 of 2 stars" Log.txt || fail "the log does not count both stars"
grep -q "Unhandled Exception" Log.txt && fail "the game crashed"
[ -s "$artefacts/hero-win-start.png" ] || fail "no start screenshot"
[ -s "$artefacts/hero-win-run.png" ] || fail "no run screenshot"
echo "the hero ran up the page, collected both stars and the level was won; screenshots in $artefacts"
