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
#      Beside each wall time, the CPU time per frame of every thread of the
#      program (the rasterizer's included; /proc/PID/stat): on a software
#      renderer the wall time measures the machine's free cores as much as
#      the game;
#   3. the program's peak memory (VmHWM of /proc/PID/status) in both runs;
#   4. the floor: a window of the same size in the same display that only
#      clears and swaps (swap_floor, built beside the game), its wall and CPU
#      time per frame.
# The last line printed is one JSON line: the level's play frames (median,
# 95th percentile, CPU per frame) and the floor's, in ms.
# Screenshots of the title menu and the level land beside the figures.
# Frame times come from Mesa's own heads-up display, which writes the time
# of every presented frame to a file when asked (GALLIUM_HUD_DUMP_DIR); the
# game needs no switch of its own, and the display itself is kept hidden.
# The script starts an X server of its own on a display number the server
# picks itself (-displayfd), so runs started together never share one, and
# its waits read the log through one open descriptor with bash's own
# builtins: no process is started at every poll.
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

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/find_game.sh"
# shellcheck source=../tests/e2e/game_window.sh
. "$root/tests/e2e/game_window.sh"
ZEPHRANE_GAME=$(find_game "$root")
MEASURE_OUT=${MEASURE_OUT:-$(dirname "$(dirname "$ZEPHRANE_GAME")")/bench/measure}
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1

level=${1:-0}
play=${2:-30}
intro=${3:-10}
[[ "$level" =~ ^[0-9]+$ && "$play" =~ ^[0-9]+$ && "$intro" =~ ^[0-9]+$ ]] ||
  { echo "usage: $0 [level] [seconds of play] [seconds of intro]"; exit 2; }
out=$MEASURE_OUT
mkdir -p "$out"
game_dir=$(dirname "$ZEPHRANE_GAME")
floor_program=$game_dir/swap_floor
if [ ! -x "$floor_program" ]; then
  cmake --build "$(dirname "$game_dir")" --target swap_floor >&2 || { echo "no swap_floor beside the game"; exit 1; }
fi

work=$(mktemp -d)
pid=""
xvfb=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; xdotool keyup Right 2>/dev/null; [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# The X server of this run, on a display it chose itself.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
read -r -t 30 display <"$work/display" || { echo "Xvfb did not start: $(cat "$work/xvfb.err")"; exit 1; }
export DISPLAY=":$display"
cp "$ZEPHRANE_GAME" "$work/zephrane"
[ -f "$game_dir/Zephrane.debug" ] && ln -s "$game_dir/Zephrane.debug" "$work/Zephrane.debug"
ln -s "$game_dir/Data" "$work/Data"
echo '<settings width="1024" height="768" fullscreen="false"/>' >"$work/Settings.cfg"
cd "$work"
# A pipe nobody writes to: reading it with a timeout is a sleep without a
# process.
mkfifo "$work/idle"
exec {idle}<>"$work/idle"
nap() { read -r -t "$1" -u "$idle" _ || true; }

now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'; }
kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status" 2>/dev/null || true; }
# CPU time of every thread of the game so far, in ms (utime + stime).
clock_ticks=$(getconf CLK_TCK)
cpu_ms() {
  local stat
  read -r stat <"/proc/$pid/stat" || return 0
  stat=${stat##*) }
  # shellcheck disable=SC2086 # the fields are words
  set -- $stat
  echo $(((${12} + ${13}) * 1000 / clock_ticks))
}
# The seconds of the first "<< Finished" after the line ">> name".
section() {
  awk -v name=">> $1" '{ line = $0; sub(/^ */, "", line) }
    line == name { open = 1; depth = 0; next }
    open && line ~ /^>> / { depth++; next }
    open && line ~ /^<< Finished in / { if (depth == 0) { sub(/^<< Finished in /, "", line); sub(/s$/, "", line); print line; exit } depth-- }' Log.txt
}
fail() { echo "$1"; echo "--- Log.txt"; tail -n 40 Log.txt 2>/dev/null || true; exit 1; }

# The game's log, read as it grows through one descriptor (opened once the
# file is there): log_lines holds every whole line read so far.
log_fd=""
log_part=""
log_lines=()
log_open() {
  [ -n "$log_fd" ] && exec {log_fd}<&-
  log_fd=""
  log_part=""
  log_lines=()
}
log_read() {
  if [ -z "$log_fd" ]; then
    [ -f Log.txt ] || return 0
    exec {log_fd}<Log.txt
  fi
  local line
  while IFS= read -r line <&"$log_fd"; do
    log_lines+=("$log_part$line")
    log_part=""
  done
  # A line still being written waits for its end.
  log_part+=$line
}
# Waits up to 120 s for the log to satisfy the test $1 (a function given the
# lines as "${log_lines[@]}" from index $2 on); prints the seconds since $3.
log_wait() {
  local test=$1 what=$2 start=$3 i
  for ((i = 0; i < 6000; ++i)); do
    log_read
    if "$test" "$what"; then since "$start"; return 0; fi
    kill -0 "$pid" 2>/dev/null || break
    nap 0.02
  done
  fail "never logged: $what"
}
holds_text() {
  local line
  for line in "${log_lines[@]}"; do [[ $line == *"$1"* ]] && return 0; done
  return 1
}
# The timed section ">> name" has closed: its own "<< Finished", past the
# ones of the sections inside it.
section_closed() {
  local line open=0 depth=0
  for line in "${log_lines[@]}"; do
    line=${line#"${line%%[! ]*}"}
    if [ $open -eq 0 ]; then [ "$line" = ">> $1" ] && open=1; continue; fi
    case "$line" in
      ">> "*) depth=$((depth + 1)) ;;
      "<< Finished in "*) [ $depth -eq 0 ] && return 0; depth=$((depth - 1)) ;;
    esac
  done
  return 1
}
wait_log() { log_wait holds_text "$1" "$2"; }
wait_section() { log_wait section_closed "$1" "$2"; }
# A picture of the window, when the build has the e2e screenshot helper.
shot() { [ -x "$game_dir/e2e_screenshot" ] && "$game_dir/e2e_screenshot" "$window" "$out/$1.png" >/dev/null 2>&1 || true; }
# Ends the game as the window manager's close button would, else by signal.
close_game() {
  "$game_dir/e2e_close_window" "$window" >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; nap 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

# ---- 1. start-up to the title menu ----------------------------------------------
rm -f Log.txt
log_open
start=$(now)
./zephrane >game.out 2>&1 &
pid=$!
window=$(game_window_wait "$pid" 60) || true
[ -n "$window" ] || fail "the game's window never appeared"
t_window=$(since "$start")
t_loaded=$(wait_section "Init MainLoop" "$start")
t_menu=$(wait_log "TState_Menu::Enter()" "$start")
nap 2
shot title
title_hwm=$(kb VmHWM)
init_s=$(section "Init MainLoop")
renderer_s=$(section "Opening Renderer")
close_game
cp Log.txt "$out/Log-title.txt"

# ---- 2. a level -------------------------------------------------------------------
rm -f Log.txt
log_open
rm -rf hud && mkdir hud
start=$(now)
GALLIUM_HUD=frametime GALLIUM_HUD_PERIOD=0 GALLIUM_HUD_VISIBLE=false GALLIUM_HUD_DUMP_DIR="$work/hud" \
  ./zephrane debug level="$level" >game.out 2>&1 &
pid=$!
window=$(game_window_wait "$pid" 60) || true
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
nap "$intro"
shot level-intro
xdotool keydown space; nap 0.2; xdotool keyup space
t_skip=$(since "$start")
xdotool keydown Right
# The play's CPU time is taken over the frames its figures count: from a
# second after the skip to the end.
nap 1
cpu_from=$(cpu_ms)
for _ in $(seq 1 $(( play / 2 ))); do
  nap 1.8
  xdotool keydown space; nap 0.2; xdotool keyup space
done
cpu_to=$(cpu_ms)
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
play_cpu=$(awk -v a="$cpu_from" -v b="$cpu_to" -v n="$play_n" 'BEGIN { if (n > 0) printf "%.1f", (b - a) / n; else print "-" }')

# ---- 4. the clear-and-swap floor of the same window ---------------------------
floor=$("$floor_program" 1024 768 10 2>"$out/floor.err") || fail "the floor did not run: $(cat "$out/floor.err")"
floor_field() { sed -n "s/.*\"$1\":\([0-9.]*\).*/\1/p" <<<"$floor"; }
floor_median=$(floor_field median_ms)
floor_p95=$(floor_field p95_ms)
floor_cpu=$(floor_field cpu_ms_per_frame)

peak=$(( ${title_hwm:-0} > ${level_hwm:-0} ? ${title_hwm:-0} : ${level_hwm:-0} ))
{
  echo "Zephrane on $(grep -m1 -o 'llvmpipe ([^)]*)' "$out/Log-title.txt" || echo 'this renderer'), 1024 x 768, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "start-up: window after ${t_window} s, loading done after ${t_loaded} s (Opening Renderer ${renderer_s} s, Init MainLoop ${init_s} s), title menu after ${t_menu} s"
  echo "level $level: built in ${build_s} s (TLevel::Start), ${t_level} s after starting the program (Init MainLoop ${level_init_s} s); the fade-in takes 0.25 s of game time after it"
  echo "level $level, laser intro: ${intro_n} frames, median ${intro_median} ms, 95% ${intro_p95} ms, worst ${intro_worst} ms"
  echo "level $level, play: ${play_n} frames, median ${play_median} ms, 95% ${play_p95} ms, worst ${play_worst} ms (worst frame of the run, the build's included: ${all_worst} ms); CPU ${play_cpu} ms a frame, all threads"
  echo "floor (clear and swap of the same window): median ${floor_median} ms, 95% ${floor_p95} ms, CPU ${floor_cpu} ms a frame; the level's CPU a frame is $(awk -v a="$play_cpu" -v b="$floor_cpu" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }') x the floor's"
  echo "peak memory (VmHWM): title run ${title_hwm} kB, level run ${level_hwm} kB; peak $(( peak / 1024 )) MB; resident at the level's end ${level_rss} kB"
} | tee "$out/report.txt"
json=$(printf '{"level":%d,"frames":%d,"median_ms":%s,"p95_ms":%s,"cpu_ms_per_frame":%s,"floor_median_ms":%s,"floor_p95_ms":%s,"floor_cpu_ms_per_frame":%s,"cores":%d}' \
  "$level" "$play_n" "$play_median" "$play_p95" "$play_cpu" "$floor_median" "$floor_p95" "$floor_cpu" "$(nproc)")
echo "$json" | tee "$out/report.json"
[ "$play_n" -gt 0 ] || exit 1
