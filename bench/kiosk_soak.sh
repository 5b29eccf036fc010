#!/usr/bin/env bash
# Kiosk soak: the real game left alone in kiosk mode for a while, the way it
# runs at a fair stand, to see that its memory stays flat and nothing fails.
# Not part of the test suite (it takes half an hour by default).
#
# The game runs under Xvfb (software GL, silent audio) at 1024 x 768 from a
# scratch folder holding a copy of the program, the built "Data/" and a
# "Settings.cfg" with demo="true" and a short trailerWait: after the title the
# trailer starts on its own and loops. Every few minutes a visitor presses
# Return, which leaves the trailer for the title menu, and the trailer comes
# back after the wait, so both the trailer and the menu keep cycling.
# At the start, every sample interval and at the end it records the game's
# resident memory (VmRSS) and its peak (VmHWM); at the end it quits the game
# with Escape at the menu and checks the exit status and "Log.txt" for
# errors and crash reports.
#
# Usage: bench/kiosk_soak.sh [minutes]            (default 30)
# Environment:
#   ZEPHRANE_GAME      the program (default build-test/bin/zephrane, else
#                      build/bin/zephrane, built like ./run.sh when neither is)
#   SOAK_SAMPLE        seconds between memory samples (default 60)
#   SOAK_VISIT         seconds between visitors' key presses (default 300; 0 = never)
#   SOAK_TRAILER_WAIT  the kiosk's trailerWait in seconds (default 20)
#   SOAK_OUT           folder for the report, "memory.csv" and "Log.txt"
#                      (default build-test/bench/kiosk-soak, or build/... beside the program)
# Prints a summary; exit status 0 when the game ran the whole time, quit
# cleanly and logged no error, 1 otherwise.
set -euo pipefail

if [ -z "${ZEPHRANE_SOAK_INNER:-}" ]; then
  root=$(cd "$(dirname "$0")/.." && pwd)
  . "$root/bench/find_game.sh"
  export ZEPHRANE_GAME=$(find_game "$root")
  export SOAK_OUT=${SOAK_OUT:-$(dirname "$(dirname "$ZEPHRANE_GAME")")/bench/kiosk-soak}
  export ZEPHRANE_SOAK_INNER=1
  export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

# shellcheck source=../tests/e2e/game_window.sh
source "$(dirname "$(realpath "$0")")/../tests/e2e/game_window.sh"

minutes=${1:-30}
[[ "$minutes" =~ ^[0-9]+$ ]] && [ "$minutes" -gt 0 ] || { echo "usage: $0 [minutes]"; exit 2; }
sample=${SOAK_SAMPLE:-60}
visit=${SOAK_VISIT:-300}
wait_s=${SOAK_TRAILER_WAIT:-20}
out=$SOAK_OUT
mkdir -p "$out"
rm -f "$out/memory.csv" "$out/Log.txt" "$out/report.txt"

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
game_dir=$(dirname "$ZEPHRANE_GAME")
cp "$ZEPHRANE_GAME" "$work/zephrane"
# The symbol file beside the program lets its crash handler name the fault.
[ -f "$game_dir/Zephrane.debug" ] && ln -s "$game_dir/Zephrane.debug" "$work/Zephrane.debug"
ln -s "$game_dir/Data" "$work/Data"
echo "<settings demo=\"true\" trailerFile=\"Data/trailer.webm\" trailerWait=\"$wait_s\" width=\"1024\" height=\"768\"/>" \
  >"$work/Settings.cfg"
cd "$work"

./zephrane >game.out 2>&1 &
pid=$!
started=$(date +%s)

kb() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status" 2>/dev/null || true; }
count() { grep -cF -- "$1" Log.txt 2>/dev/null || true; }
record() {
  local rss hwm
  rss=$(kb VmRSS); hwm=$(kb VmHWM)
  [ -n "$rss" ] || return 0
  echo "$(( $(date +%s) - started )),$rss,$hwm,$(count 'TVideoTexture::Create(): Succeeded'),$(count 'TState_Menu::Enter()')" \
    >>"$out/memory.csv"
  printf '%6ss  VmRSS %7s kB  VmHWM %7s kB  trailers %s  menus %s\n' \
    "$(( $(date +%s) - started ))" "$rss" "$hwm" "$(count 'TVideoTexture::Create(): Succeeded')" \
    "$(count 'TState_Menu::Enter()')"
}

# A key held for a few frames, away from the menu's items: a press and
# release between two frames would go unseen, and the pointer over an item
# would pick it.
press() {
  xdotool windowfocus "$window" 2>/dev/null || true
  xdotool mousemove --window "$window" 10 10 2>/dev/null || true
  xdotool keydown "$1"; sleep 0.2; xdotool keyup "$1"
}

window=$(game_window_wait "$pid" 60) || true
if [ -z "$window" ]; then
  echo "the game's window never appeared"; cat game.out; exit 1
fi
# The title sequence takes about five seconds; the first sample is the menu.
for _ in $(seq 1 600); do
  [ "$(count 'TState_Menu::Enter()')" -gt 0 ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
echo "seconds,VmRSS_kB,VmHWM_kB,trailers_started,menus_entered" >"$out/memory.csv"
echo "kiosk soak: $minutes minutes, trailerWait $wait_s s, a visitor every ${visit} s, samples every $sample s"
record
first_rss=$(kb VmRSS)

end=$(( started + minutes * 60 ))
next_sample=$(( $(date +%s) + sample ))
next_visit=$(( $(date +%s) + (visit > 0 ? visit : minutes * 60 + 1) ))
alive=1
while [ "$(date +%s)" -lt "$end" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then alive=0; break; fi
  now=$(date +%s)
  if [ "$now" -ge "$next_sample" ]; then record; next_sample=$(( now + sample )); fi
  if [ "$visit" -gt 0 ] && [ "$now" -ge "$next_visit" ]; then
    press Return
    next_visit=$(( now + visit ))
  fi
  sleep 1
done

status=ok
if [ "$alive" -eq 1 ]; then
  record
  last_rss=$(kb VmRSS); peak=$(kb VmHWM)
  # Back to the menu, then Escape there quits.
  press Return
  for _ in $(seq 1 100); do
    [ "$(tail -n 5 Log.txt | grep -cF 'TState_Menu::Enter()')" -gt 0 ] && break
    sleep 0.1
  done
  sleep 1
  press Escape
  for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "Escape at the menu did not end the game"; status=fail
    kill "$pid" 2>/dev/null || true
  fi
  code=0; wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || { echo "exit status $code"; status=fail; }
  grep -q '^Exiting' Log.txt || { echo 'no "Exiting" at the end of the log'; status=fail; }
else
  echo "the game ended by itself after $(( $(date +%s) - started )) s"; status=fail
  last_rss=""; peak=""
  pid=""
fi

# Lines that speak of a failure: crash reports, failed checks, errors. A
# machine without a webcam says so at start-up; that is no fault.
problems=$(grep -inE 'unhandled exception|se_translator|signal|error|fail|crash|assert|cannot|can.t ' Log.txt | grep -vE 'VidCap::Init failed: CVRES_VIDCAP_NO_DEVICES|TVideoCapture2::TVideoCapture2\(\): No devices found' || true)
cp Log.txt "$out/Log.txt"
cp game.out "$out/game.out"
{
  echo "kiosk soak of $minutes minutes ($(date -u '+%Y-%m-%d %H:%M UTC'))"
  echo "trailers started: $(count 'TVideoTexture::Create(): Succeeded'), menus entered: $(count 'TState_Menu::Enter()')"
  echo "VmRSS at the start: ${first_rss:-?} kB, at the end: ${last_rss:-?} kB; peak (VmHWM): ${peak:-?} kB"
  if [ -n "$problems" ]; then echo "log lines about failures:"; echo "$problems"; status=fail
  else echo "log lines about failures: none"; fi
  echo "result: $status"
} | tee "$out/report.txt"
echo "memory samples: $out/memory.csv; log: $out/Log.txt"
[ "$status" = ok ]
