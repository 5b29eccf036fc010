#!/usr/bin/env bash
# "debug fixedstep" plays the same game at any frame rate: the real game runs
# one level twice under Xvfb, once at its own pace and once with every frame
# 50 ms longer ("framedelay=50", about a fifth of the frame rate), with no
# input, and the telemetry of the first seconds of play must be the same line
# for line. The level has what moves by itself: an enemy beside the hero, a
# butterfly, an elevator, the fairies; the hero starts in the air.
# With "lockstep=FILE" the game takes turns with a driver that presses keys
# at given game times (the steering driver's reader of the log): a driver
# that answers every line at once and one that answers each 0.2 s late (a
# dozen frames the game would otherwise run on) must see the same telemetry.
# Usage: fixed_step.sh <game program> <artefact folder>
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  # An X server of its own, on a display number the server picks.
  exec "$(dirname "$(realpath "$0")")/own_display.sh" "$0" "$@"
fi
# shellcheck source=game_window.sh
source "$(dirname "$(realpath "$0")")/game_window.sh"

here=$(dirname "$(realpath "$0")")
# shellcheck source=steer.sh
source "$here/steer.sh"
game=$(realpath "$1")
artefacts=$(realpath -m "$2")
mkdir -p "$artefacts"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

# The game time (ms) of play compared, from the first telemetry line on.
play_ms=4000

mkdir -p "$work/Data"
cp "$game" "$work/zephrane"
for file in "$(dirname "$game")"/Data/*; do
  ln -s "$file" "$work/Data/$(basename "$file")"
done
rm -f "$work/Data/tasks.xml"
cat >"$work/Data/e2e-level.xml" <<'XML'
<level>
  <marker type="PLAYER" pos="0.5 0.85" angle="90" height0="1"/>
  <marker type="STAR" pos="0.5 0.3" height0="0"/>
  <marker type="ENEMY" pos="0.5 0.8" radius="20"/>
  <marker type="BUTTERFLY" pos="0.6 0.8"/>
  <marker type="ELEVATOR" pos="0.75 0.6" height0="0" height1="2"/>
</level>
XML
cat >"$work/Data/tasks.xml" <<'XML'
<tasks>
  <task name="Fixed Step" level="e2e-level.xml" continue="STEP1" key="0" dialog="task-00"><design character="Vovuderir"/><design character="Derazedud"/><design character="Zadudire"/></task>
</tasks>
XML
# Blank paper: no platform to raise, so the laser intro is short.
LC_ALL=C awk 'BEGIN { printf "P5\n64 64\n255\n"; for (i = 0; i < 64 * 64; i++) printf "%c", 255 }' >"$work/page.pgm"
cd "$work"

fail() {
  echo "$1"
  echo "--- game output"; cat game.out 2>/dev/null || true
  echo "--- Log.txt"; grep -v Telemetry Log.txt 2>/dev/null | tail -n 40 || true
  exit 1
}

# Ends a run that must still be playing once its seconds are covered.
end_run() {
  kill -0 "$pid" 2>/dev/null || fail "the game ended before ${play_ms} ms of play"
  kill "$pid"
  wait "$pid" || true
  pid=
}

# Writes the telemetry lines of the compared seconds of play, from the game
# time $2 (ms) on, to the file $1, and keeps the run's log as an artefact.
keep_play() {
  grep -F "Telemetry t=" Log.txt | sed 's/.*Telemetry /Telemetry /' |
    awk -v until=$(($2 + play_ms)) '{ t = $2; sub(/t=/, "", t); sub(/\./, "", t); if (t + 0 <= until) print }' >"$1"
  cp Log.txt "$artefacts/Log-$(basename "$1" .txt).txt"
}

# One run: the game with the extra arguments until its telemetry has covered
# the compared seconds of play; the telemetry lines of those seconds land in
# the file named.
run_level() {
  local out=$1 first="" last
  shift
  rm -f Log.txt
  ./zephrane debug fixedstep level=0 page=page.pgm "$@" >game.out 2>&1 &
  pid=$!
  # Waits for the game's time, not for a count of seconds: a slow frame rate
  # or a loaded machine only makes it take longer (the test's timeout bounds
  # it).
  while kill -0 "$pid" 2>/dev/null; do
    last=$(grep -F "Telemetry t=" Log.txt 2>/dev/null | tail -n 1) || true
    if [ -n "$last" ]; then
      if [ -z "$first" ]; then
        steer_time_ms "$(grep -F -m 1 "Telemetry t=" Log.txt)"
        first=$STEER_MS
      fi
      steer_time_ms "$last"
      [ $((STEER_MS - first)) -gt $play_ms ] && break
    fi
    sleep 0.2
  done
  end_run
  grep -q "Frame timing: one world step a frame" Log.txt || fail "the game did not take the fixed step"
  keep_play "$out" "$first"
}

# One run with a driver taking turns: from the first telemetry line's game
# time on it holds Up from 1 s to 2.5 s and Space from 1.5 s to 1.8 s,
# answering every line after DELAY seconds. The telemetry lines of the
# compared seconds land in the file named.
run_driven() {
  local out=$1 delay=$2 first="" now window
  rm -f Log.txt turn
  ./zephrane debug fixedstep lockstep="$work/turn" level=0 page=page.pgm >game.out 2>&1 &
  pid=$!
  window=$(game_window_wait "$pid" 300) || true
  [ -n "$window" ] || fail "the game's window never appeared"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window" || true
  while ! grep -q "Starting the level" Log.txt 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended before its level started"
    sleep 0.2
  done
  STEER_LOG=Log.txt STEER_FROM=0 STEER_PID=$pid STEER_ANSWER="$work/turn"
  steer_follow
  while kill -0 "$pid" 2>/dev/null; do
    steer_read || continue
    steer_time_ms "$STEER_LINE"
    now=$STEER_MS
    first=${first:-$now}
    [ $((now - first)) -gt $play_ms ] && break
    local keys=()
    [ $((now - first)) -ge 1000 ] && [ $((now - first)) -lt 2500 ] && keys+=(Up)
    [ $((now - first)) -ge 1500 ] && [ $((now - first)) -lt 1800 ] && keys+=(space)
    steer_keys "${keys[@]}"
    sleep "$delay"
    echo "$now" >"$work/turn"
  done
  steer_stop
  end_run
  grep -q "Lockstep: no answer" Log.txt && fail "the game went on without the driver"
  keep_play "$out" "$first"
}

run_level fast.txt
run_level slow.txt framedelay=50
lines=$(wc -l <fast.txt)
# Ten lines a second of the game's time.
[ "$lines" -ge $((play_ms / 100)) ] || fail "only $lines telemetry lines in ${play_ms} ms of play"
if ! diff fast.txt slow.txt >"$artefacts/telemetry.diff"; then
  head -n 20 "$artefacts/telemetry.diff"
  fail "the telemetry differs between the two frame rates"
fi
# Something moved: the lines are not all alike.
[ "$(cut -d' ' -f3- fast.txt | sort -u | wc -l)" -gt 1 ] || fail "nothing changed in the telemetry"
echo "the same $lines telemetry lines at both frame rates"

run_driven prompt.txt 0
run_driven late.txt 0.2
if ! diff prompt.txt late.txt >"$artefacts/lockstep.diff"; then
  head -n 20 "$artefacts/lockstep.diff"
  fail "the telemetry differs between a driver that answers at once and one that answers late"
fi
# The keys moved the hero: it ends elsewhere than without them.
[ "$(tail -n 1 fast.txt | grep -o 'pos=[^ ]*')" != "$(tail -n 1 prompt.txt | grep -o 'pos=[^ ]*')" ] ||
  fail "the driver's keys never moved the hero"
echo "the same $(wc -l <prompt.txt) telemetry lines with a driver answering at once and late"
