#!/usr/bin/env bash
# Runs a command under an X server of its own. The server picks a free
# display number itself (-displayfd), so runs started side by side never
# race for one, as runs that each search for a free number can. It does not
# reset when its last client leaves (-noreset): a run once lost its server
# as the game quit, and the key let go just after found no display. Held
# keys do not repeat (-r): a repeat comes as a release and a press at a
# moment of real time, and a game taking turns with its driver may read
# the key up between the two.
# Usage: own_display.sh <command> [arguments...]
set -euo pipefail
work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
# A busy machine can take its time to start the server.
if ! read -r -t 120 display <"$work/display"; then
  echo "FAILED: the X server did not start: $(cat "$work/xvfb.err")"
  exit 1
fi
export DISPLAY=":$display"
status=0
"$@" || status=$?
exit "$status"
