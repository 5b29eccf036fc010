#!/usr/bin/env bash
# Runs the game under Xvfb, waits for its window, lets it draw for a moment,
# closes it as a window manager would and expects a clean exit with the last
# log line written.
# Usage: window_close.sh <game program> <close-window helper>
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

game=$(realpath "$1")
closer=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$game" >game.out 2>&1 &
pid=$!
window=$(timeout 30 xdotool search --sync --name '^Zephrane$' | head -n 1) || true
if [ -z "$window" ]; then
  echo "the game's window never appeared"; cat game.out
  kill "$pid" 2>/dev/null || true
  exit 1
fi
sleep 1
"$closer" "$window"

for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the game did not end after its window was closed"; cat game.out
  kill "$pid"
  exit 1
fi
status=0
wait "$pid" || status=$?
cat game.out
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
grep -q "Direct3d9 Device Created" Log.txt
tail -n 1 Log.txt | grep -q "Exiting"
echo "window opened, drew and closed cleanly"
