# Finding the game's window, for the runs under Xvfb (sourced, never run).
#
# "xdotool search" walks every window on the display. A window destroyed in
# the middle of that walk ends the search with an X error (BadWindow), and
# such windows exist: while the renderer opens, SDL makes and drops a small
# window of its own to probe the GL driver. "xdotool search --sync" dies with
# the first such error, so a run that starts its search early enough fails
# with a window that was about to appear. Here a failed search is only one
# try among many.

# game_window_wait <game pid> <seconds>
# Prints the id of the window titled "Zephrane" as soon as it exists and
# still answers. Fails when the game ends first or the time runs out.
game_window_wait() {
  local pid=$1 deadline=$((SECONDS + $2)) window
  while [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --name '^Zephrane$' 2>/dev/null | tail -n 1) || true
    if [ -n "$window" ] && xdotool getwindowname "$window" >/dev/null 2>&1; then
      echo "$window"
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
