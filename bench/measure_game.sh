#!/usr/bin/env bash
# Speed and memory of the real game, measured the way a player meets them,
# under Xvfb with Mesa's software renderer (llvmpipe) at 1024 x 768:
#   1. start-up: from starting the program to its window, to the end of its
#      loading ("Init MainLoop"), and to the title menu ("TState_Menu::Enter()"
#      in "Log.txt"; the title sequence before it lasts 5.25 s by design);
#   2. a level: "zephrane debug level=N" (default 0, the training ground,
#      built from the page picture the task brings): the time to build it
#      (the timed section "TLevel::Start()"), the wall time from starting the
#      program to the built level, then the frame times (median, 95th
#      percentile, worst) of its laser intro, from the second after the
#      build on, and of play once Space has skipped the rest of the intro:
#      the hero jumping every two seconds while the right arrow turns the
#      camera round him;
#   3. the program's peak memory (VmHWM of /proc/PID/status) in both runs.
# Screenshots of the title menu and the level land beside the figures.
# Frame times come from Mesa's own heads-up display, which writes the time
# of every presented frame to a file when asked (GALLIUM_HUD_DUMP_DIR); the
# game needs no switch of its own, and the display itself is kept hidden.
#
# Usage: bench/measure_game.sh [level] [seconds of play] [seconds of intro]
#        (default 0 30 10)
# Environment:
#   ZEPHRANE_GAME  the program (default build-test/bin/zephrane, else
#                  build/bin/zephrane, built like ./run.sh when neither is)
#   MEASURE_OUT    folder for the report, the logs, the screenshots and
#                  "frames.txt" (one frame time in ms a line) (default
#                  <build folder>/bench/measure)
# Prints the figures; exit status 1 when a run did not reach what it measures.
# Load on the machine (other builds) shows in every figure: measure on a
# quiet machine.
set -euo pipefail

if [ -z "${ZEPHRANE_MEASURE_INNER:-}" ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  game=${ZEPHRANE_GAME:-}
  if [ -z "$game" ]; then
    for candidate in "$root/build-test/bin/zephrane" "$root/build/bin/zephrane"; do
      if [ -x "$candidate" ]; then game=$candidate; break; fi
    done
  fi
  if [ -z "$game" ]; then
    "$root/tools/install-deps.sh"
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" --target zephrane -j"$(nproc)"
    game="$root/build/bin/zephrane"
  fi
  export ZEPHRANE_GAME=$(realpath "$game")
  export MEASURE_OUT=${MEASURE_OUT:-$(dirname "$(dirname "$ZEPHRANE_GAME")")/bench/measure}
  export ZEPHRANE_MEASURE_INNER=1
  export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

level=${1:-0}
play=${2:-30}
intro=${3:-10}
[[ "$level" =~ ^[0-9]+$ && "$play" =~ ^[0-9]+$ && "$intro" =~ ^[0-9]+$ ]] ||
  { echo "usage: $0 [level] [seconds of play] [seconds of intro]"; exit 2; }
out=$MEASURE_OUT
mkdir -p "$out"
game_dir=$(dirname "$ZEPHRANE_GAME")

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; xdotool keyup Right 2>/dev/null; rm -rf "$work"' EXIT
cp "$ZEPHRANE_GAME" "$work/zephrane"
[ -f "$game_dir/Zephrane.debug" ] && ln -s "$game_dir/Zephrane.debug" "$work/Zephrane.debug"
ln -s "$game_dir/Data" "$work/Data"
echo '<settings width="1024" height="768" fullscreen="false"/>' >"$work/Settings.cfg"
cd "$work"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status" 2>/dev/null || true; }
# The seconds of the first "<< Finished" after the line ">> name".
section() {
  awk -v name=">> $1" '{ line = $0; sub(/^ */, "", line) }
    line == name { open = 1; depth = 0; next }
    open && line ~ /^>> / { depth++; next }
    open && line ~ /^<< Finished in / { if (depth == 0) { sub(/^<< Finished in /, "", line); sub(/s$/, "", line); print line; exit } depth-- }' Log.txt
}
fail() { echo "$1"; echo "--- Log.txt"; tail -n 40 Log.txt 2>/dev/null || true; exit 1; }
# Waits up to 120 s for a log line holding the text; prints the seconds
# since $2.
wait_log() {
  for _ in $(seq 1 6000); do
    if grep -qF -- "$1" Log.txt 2>/dev/null; then since "$2"; return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  fail "never logged: $1"
}
finished() { [ -f Log.txt ] && [ -n "$(section "$1")" ]; }
wait_section() {
  for _ in $(seq 1 6000); do
    if finished "$1"; then since "$2"; return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  fail "never finished: $1"
}
# A picture of the window, when the build has the e2e screenshot helper.
shot() { [ -x "$game_dir/e2e_screenshot" ] && "$game_dir/e2e_screenshot" "$window" "$out/$1.png" >/dev/null 2>&1 || true; }
# Ends the game as the window manager's close button would, else by signal.
close_game() {
  "$game_dir/e2e_close_window" "$window" >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

# ---- 1. start-up to the title menu ----------------------------------------------
rm -f Log.txt
start=$(now)
./zephrane >game.out 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --name '^Zephrane$' | head -n 1) || true
[ -n "$window" ] || fail "the game's window never appeared"
t_window=$(since "$start")
t_loaded=$(wait_section "Init MainLoop" "$start")
t_menu=$(wait_log "TState_Menu::Enter()" "$start")
sleep 2
shot title
title_hwm=$(kb VmHWM)
init_s=$(section "Init MainLoop")
renderer_s=$(section "Opening Renderer")
close_game
cp Log.txt "$out/Log-title.txt"

# ---- 2. a level -------------------------------------------------------------------
rm -f Log.txt
rm -rf hud && mkdir hud
start=$(now)
GALLIUM_HUD=frametime GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_DUMP_DIR="$work/hud" \
  ./zephrane debug level="$level" >game.out 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --name '^Zephrane$' | head -n 1) || true
[ -n "$window" ] || fail "the game's window never appeared"
# The first frame is presented as loading ends; frame times count from there.
t_first=$(wait_section "Init MainLoop" "$start")
t_level=$(wait_section "TLevel::Start()" "$start")
grep -q "TLevel::Start(): a platform could not be built" Log.txt && fail "level $level could not be built"
build_s=$(section "TLevel::Start()")
level_init_s=$(section "Init MainLoop")
xdotool windowfocus --sync "$window" 2>/dev/null || true
# The laser intro plays for a while; Space then skips the rest of it and
# brings the hero, who jumps every two seconds while the right arrow turns
# the camera round him.
sleep "$intro"
shot level-intro
xdotool keydown space; sleep 0.2; xdotool keyup space
t_skip=$(since "$start")
xdotool keydown Right
for _ in $(seq 1 $(( play / 2 ))); do
  sleep 1.8
  xdotool keydown space; sleep 0.2; xdotool keyup space
done
t_end=$(since "$start")
shot level-play
xdotool keyup Right
level_hwm=$(kb VmHWM)
level_rss=$(kb VmRSS)
close_game
cp Log.txt "$out/Log-level.txt"
frames_file=$(ls hud/frametime* 2>/dev/null | head -n 1)
[ -n "$frames_file" ] || fail "Mesa wrote no frame times (is the renderer llvmpipe?)"
cp "$frames_file" "$out/frames.txt"

# Count, median, 95th percentile and worst of the frames presented between
# two moments (seconds since the program started); a frame's moment is the
# first frame's plus the frame times up to it.
stats() {
  awk -v first="$t_first" -v from="$1" -v to="$2" '
    { t += $1; at = first + t / 1000 }
    at >= from && at <= to { kept[++n] = $1 }
    END {
      if (n == 0) { print 0, "-", "-", "-"; exit }
      for (i = 2; i <= n; i++) { v = kept[i]; for (j = i - 1; j >= 1 && kept[j] > v; j--) kept[j + 1] = kept[j]; kept[j + 1] = v }
      m = (n % 2) ? kept[(n + 1) / 2] : (kept[n / 2] + kept[n / 2 + 1]) / 2
      printf "%d %.1f %.1f %.1f\n", n, m, kept[int(0.95 * (n - 1)) + 1], kept[n]
    }' "$out/frames.txt"
}
# The second after the build holds the fade-in: start-up, not play.
read -r intro_n intro_median intro_p95 intro_worst < <(stats "$(awk -v t="$t_level" 'BEGIN { print t + 1 }')" "$t_skip")
read -r play_n play_median play_p95 play_worst < <(stats "$(awk -v t="$t_skip" 'BEGIN { print t + 1 }')" "$t_end")
all_worst=$(sort -g "$out/frames.txt" | tail -n 1 | awk '{ printf "%.1f", $1 }')

peak=$(( ${title_hwm:-0} > ${level_hwm:-0} ? ${title_hwm:-0} : ${level_hwm:-0} ))
{
  echo "Zephrane on $(grep -m1 -o 'llvmpipe ([^)]*)' "$out/Log-title.txt" || echo 'this renderer'), 1024 x 768, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "start-up: window after ${t_window} s, loading done after ${t_loaded} s (Opening Renderer ${renderer_s} s, Init MainLoop ${init_s} s), title menu after ${t_menu} s"
  echo "level $level: built in ${build_s} s (TLevel::Start), ${t_level} s after starting the program (Init MainLoop ${level_init_s} s); the fade-in takes 0.25 s of game time after it"
  echo "level $level, laser intro: ${intro_n} frames, median ${intro_median} ms, 95% ${intro_p95} ms, worst ${intro_worst} ms"
  echo "level $level, play: ${play_n} frames, median ${play_median} ms, 95% ${play_p95} ms, worst ${play_worst} ms (worst frame of the run, the build's included: ${all_worst} ms)"
  echo "peak memory (VmHWM): title run ${title_hwm} kB, level run ${level_hwm} kB; peak $(( peak / 1024 )) MB; resident at the level's end ${level_rss} kB"
} | tee "$out/report.txt"
[ "$play_n" -gt 0 ] || exit 1
