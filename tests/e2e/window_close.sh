#!/usr/bin/env bash
# Runs the game under Xvfb, waits for its window, lets it run its frames for a
# few seconds, closes it as a window manager would and expects a clean exit
# with the whole run in "Log.txt": the header, every opening and closing step
# and the main loop's start-up as timed sections in their order, and
# "Exiting" last.
# Usage: window_close.sh <game program> <close-window helper>
set -euo pipefail
if [ -z "${ZEPHRANE_E2E_INNER:-}" ]; then
  export ZEPHRANE_E2E_INNER=1
  # An X server of its own, on a display number the server picks.
  exec "$(dirname "$(realpath "$0")")/own_display.sh" "$0" "$@"
fi
# shellcheck source=game_window.sh
source "$(dirname "$(realpath "$0")")/game_window.sh"

game=$(realpath "$1")
closer=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$game" >game.out 2>&1 &
pid=$!
# The limits are generous: a slow machine shared with other tests may take
# many seconds over each step, and every wait ends as soon as its step is done.
window=$(game_window_wait "$pid" 60) || true
if [ -z "$window" ]; then
  echo "the game's window never appeared"; cat game.out
  kill "$pid" 2>/dev/null || true
  exit 1
fi
# The frames start once the main loop's start-up section has closed (the
# first outer "<< Finished" after ">> Init MainLoop"); from then on it runs a
# few seconds before the player closes the window.
loop_running() {
  [ -f Log.txt ] && awk '/^>> Init MainLoop$/ { open = 1; next } open && /^<< Finished/ { found = 1 } END { exit !found }' Log.txt
}
for _ in $(seq 1 600); do
  loop_running && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
loop_running || { echo "the main loop never started"; cat game.out; kill "$pid" 2>/dev/null || true; exit 1; }
sleep 3
"$closer" "$window"

for _ in $(seq 1 600); do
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
fail() { echo "$1"; echo "--- Log.txt"; cat Log.txt; exit 1; }
grep -q "Direct3d9 Device Created" Log.txt || fail "no device in the log"

underscores=$(printf '_%.0s' $(seq 1 79))
blanks50=$(printf '%50s' '')
blanks55=$(printf '%55s' '')
[ "$(sed -n 1p Log.txt)" = "$underscores" ] || fail "the header does not start with 79 underscores"
product=$(sed -n 2p Log.txt)
case "$product" in "Zephran  1.4${blanks50}"?*) ;; *) fail "bad product line: $product" ;; esac
sed -n 3p Log.txt | grep -q '^OS: Linux ' || fail "no OS line"
# No arguments: no parameter line.
grep -q '^Command line parameters:' Log.txt && fail "a parameter line without arguments"

# The outermost sections, in the order of the run, each closed.
expected="Opening Renderer
Opening Audio
Opening Input
Init MainLoop
Flushing Resources
Closing Input
Closing Audio
Closing Renderer"
sections=$(sed -n 's/^>> //p' Log.txt)
[ "$sections" = "$expected" ] || fail "sections out of order: $sections"
[ "$(grep -c '^<< Finished in ' Log.txt)" -eq 8 ] || fail "not every section was closed"

exiting=$(tail -n 1 Log.txt)
case "$exiting" in "Exiting${blanks55}"?*) ;; *) fail "bad last line: $exiting" ;; esac
[ "${#exiting}" -eq "${#product}" ] || fail "the time of \"Exiting\" is not in the header's column"
echo "window opened, ran its frames and closed cleanly; the log holds the whole run"
