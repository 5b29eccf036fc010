# Shared steps of the playthrough runs (sourced, never run): the game in a
# work folder of its own under Xvfb, waits on its log, the mouse on the
# interface and on the sketch pad, and numbered screenshots.
#
#   pt_init <part> <game> <screenshot helper> <close-window helper> <shots root>
#   pt_start [arguments...]      the game, its window and its main loop
#   pt_wait_log TEXT [FROM] [S]  a log line holding TEXT after line FROM
#   pt_ui_click X Y              a click on interface point (X, Y) of 800 x 600
#   pt_pad_loop ...              a closed loop drawn on the sketch pad
#   pt_level_loops FILE          the loops a player draws around a level's marks
#   pt_shot NAME                 the window into "<shots>/<nn>-NAME.png"
#   pt_finish                    closes the window; the game must end cleanly
#
# Every wait is on something the game wrote (a log line, a page file), never
# on a fixed count of presses: a loaded machine types dialogs and runs frames
# slower than any count would assume.

# shellcheck source=game_window.sh
source "$(dirname "${BASH_SOURCE[0]}")/game_window.sh"

pt_log() { echo "[$(date +%H:%M:%S)] $*"; }

# Every limit in real time below is a guard against a hung game, multiplied
# by this: the game runs one step of its time a frame, and a busy machine's
# software renderer can take many times the step for a frame.
PT_PATIENCE=${PT_PATIENCE:-5}

pt_fail() {
  echo "FAILED: $1"
  pt_keep_log
  echo "--- Log.txt (last 80 lines)"; tail -n 80 "$PT_WORK/Log.txt" 2>/dev/null || true
  echo "--- game output (last 40 lines)"; tail -n 40 "$PT_WORK/game.out" 2>/dev/null || true
  pt_shot "failure" || true
  xdotool keyup Up Down Left Right space 2>/dev/null || true
  [ -n "${PT_PID:-}" ] && kill "$PT_PID" 2>/dev/null || true
  exit 1
}

# The game reads "Settings.cfg" and "Data/" beside itself and writes its log,
# "Schematics/" and "Printer.dat" there: a copy of it in a folder of its own
# with the build's data linked beside it.
pt_init() {
  PT_PART=$1
  PT_GAME=$(realpath "$2")
  PT_SHOOTER=$(realpath "$3")
  PT_CLOSER=$(realpath "$4")
  PT_SHOTS=$(realpath -m "$5/$PT_PART")
  PT_DATA_SRC="$(dirname "$PT_GAME")/Data"
  PT_SHOT_NO=0
  PT_PID=""
  mkdir -p "$PT_SHOTS"
  rm -f "$PT_SHOTS"/*.png "$PT_SHOTS"/Log-*.txt
  PT_WORK=$(mktemp -d)
  trap 'pt_cleanup' EXIT
  cp "$PT_GAME" "$PT_WORK/zephrane"
  ln -s "$PT_DATA_SRC" "$PT_WORK/Data"
  # The window the player plays in (4:3, like the interface): the smaller it
  # is, the less the software renderer has to fill each frame.
  PT_WIDTH=${PT_WIDTH:-800}
  PT_HEIGHT=$((PT_WIDTH * 3 / 4))
  echo "<settings width=\"$PT_WIDTH\" height=\"$PT_HEIGHT\"/>" >"$PT_WORK/Settings.cfg"
  cd "$PT_WORK"
}

pt_cleanup() {
  xdotool keyup Up Down Left Right space 2>/dev/null || true
  if [ -n "${PT_PID:-}" ] && kill -0 "$PT_PID" 2>/dev/null; then
    kill "$PT_PID" 2>/dev/null || true
  fi
  rm -rf "$PT_WORK"
}

pt_lines() { if [ -f "$PT_WORK/Log.txt" ]; then wc -l <"$PT_WORK/Log.txt"; else echo 0; fi; }

# True when a log line after line FROM holds the text.
pt_logged() { [ -f "$PT_WORK/Log.txt" ] && tail -n +"$((${2:-0} + 1))" "$PT_WORK/Log.txt" | grep -qF -- "$1"; }

# Waits up to S seconds (default 90) times PT_PATIENCE for a log line
# holding TEXT after line FROM.
pt_wait_log() {
  local text=$1 from=${2:-0} seconds=${3:-90} i
  for ((i = 0; i < seconds * 10 * PT_PATIENCE; ++i)); do
    pt_logged "$text" "$from" && return 0
    kill -0 "$PT_PID" 2>/dev/null || pt_fail "the game ended while waiting for: $text"
    sleep 0.1
  done
  pt_fail "never logged: $text"
}

# A timed section of the log ("<< Finished" after ">> NAME") closed after line FROM.
pt_section_done() {
  [ -f "$PT_WORK/Log.txt" ] && tail -n +"$((${2:-0} + 1))" "$PT_WORK/Log.txt" |
    awk -v name=">> $1" 'index($0, name) == 1 { open = 1; next } open && /^<< Finished/ { found = 1 } END { exit !found }'
}

pt_wait_section() {
  local i
  for ((i = 0; i < ${3:-120} * 10 * PT_PATIENCE; ++i)); do
    pt_section_done "$1" "${2:-0}" && return 0
    kill -0 "$PT_PID" 2>/dev/null || pt_fail "the game ended during $1"
    sleep 0.1
  done
  pt_fail "the section $1 never finished"
}

pt_start() {
  ./zephrane "$@" >game.out 2>&1 &
  PT_PID=$!
  # The window is looked for once the main loop runs: a window seen while
  # the renderer still opens may be gone the moment after.
  pt_wait_section "Init MainLoop" 0 120
  PT_WINDOW=$(game_window_wait "$PT_PID" $((30 * PT_PATIENCE))) || true
  [ -n "$PT_WINDOW" ] || pt_fail "the game's window never appeared"
  # Without a window manager nothing gives the window the focus, and the game
  # reads its devices only while it has it.
  xdotool windowfocus --sync "$PT_WINDOW" 2>/dev/null || xdotool windowfocus "$PT_WINDOW" 2>/dev/null || true
}

pt_shot() {
  PT_SHOT_NO=$((PT_SHOT_NO + 1))
  pt_log "screenshot $1"
  local file
  file=$(printf '%s/%02d-%s.png' "$PT_SHOTS" "$PT_SHOT_NO" "$1")
  "$PT_SHOOTER" "$PT_WINDOW" "$file" >/dev/null 2>&1 || echo "no screenshot $1"
}

# The interface's 800 x 600 points are stretched over the window.
pt_ui() { echo "$(($1 * PT_WIDTH / 800)) $(($2 * PT_HEIGHT / 600))"; }

pt_move() { xdotool mousemove --window "$PT_WINDOW" "$1" "$2"; }

# The button stays down a few frames: a click between two frames would be
# seen by neither. The pointer moves onto the point in two steps so the menu
# has seen it hover before the press.
pt_click_px() {
  pt_move "$1" "$2"; sleep 0.3
  pt_move "$(($1 + 2))" "$2"; sleep 0.3
  xdotool mousedown 1; sleep 0.25; xdotool mouseup 1; sleep 0.3
}

pt_ui_click() { pt_click_px $(pt_ui "$1" "$2"); }

pt_key() { local k; for k in "$@"; do xdotool keydown "$k"; sleep 0.12; xdotool keyup "$k"; sleep 0.05; done; }

pt_type() { local letter; for letter in $(echo "$1" | fold -w1); do pt_key "$letter"; sleep 0.1; done; }

# Accepts (Return) with the pointer off every item until CHECK (a command)
# succeeds: a dialog types its pages out, turns them and closes on the last.
pt_accept_until() {
  local what=$1 i
  shift
  pt_move 8 8
  for ((i = 0; i < 120 * PT_PATIENCE; ++i)); do
    "$@" && return 0
    kill -0 "$PT_PID" 2>/dev/null || pt_fail "the game ended waiting for $what"
    sleep 0.5
    pt_key Return
  done
  pt_fail "never came: $what"
}

# --- the sketch pad ----------------------------------------------------------

# A page point (x, y) in page fractions (0..1 from the top left, as the
# marker files give them) to window pixels: the pad shows the page -1..1,
# y up, at 0.2588 x 0.4148 of the window a unit around (0.5, 0.5138) of it.
pt_pad_awk='function padx(x) { return W * (0.5 + 0.2588 * (2 * x - 1)) }
  function pady(y) { return H * (0.5138 - 0.4148 * (1 - 2 * y)) }'

# A closed loop around the box cx +- a, cy +- b (page fractions): a rounded
# rectangle (a superellipse of degree 8) that holds nearly the whole box,
# drawn with the button held, in steps short enough that the pen's segments
# meet. Its corners are tight: a softer one cuts more off a big box than the
# margin the planner keeps round a mark, and a mark in such a corner falls on
# the line (the ridge of task 2 lost its first step so).
pt_pad_loop() {
  local cx=$1 cy=$2 a=$3 b=$4
  local points
  points=$(awk -v W="$PT_WIDTH" -v H="$PT_HEIGHT" -v cx="$cx" -v cy="$cy" -v a="$a" -v b="$b" "$pt_pad_awk"'
  BEGIN {
    n = int((a + b) * 160); if (n < 32) n = 32
    for (i = 0; i <= n + 1; ++i) {
      t = i * 6.2831853 / n; c = cos(t); s = sin(t)
      x = cx + a * (c < 0 ? -1 : 1) * sqrt(sqrt(c < 0 ? -c : c))
      y = cy + b * (s < 0 ? -1 : 1) * sqrt(sqrt(s < 0 ? -s : s))
      # The curve runs fast near the middles of the sides: long steps are
      # cut into short ones.
      k = (i == 0) ? 1 : int(sqrt((x - px) ^ 2 + (y - py) ^ 2) / 0.02) + 1
      for (j = 1; j <= k; ++j) {
        qx = (i == 0) ? x : px + (x - px) * j / k; qy = (i == 0) ? y : py + (y - py) * j / k
        printf "%d %d\n", padx(qx), pady(qy)
      }
      px = x; py = y
    }
  }')
  # One xdotool run for the whole stroke: a run for each step would cost
  # more than the steps themselves.
  local start stroke
  start=$(head -n 1 <<<"$points")
  stroke=$(awk -v w="$PT_WINDOW" '{ printf " mousemove --window %s %s %s sleep 0.03", w, $1, $2 }' <<<"$points")
  pt_move $start
  sleep 0.25
  xdotool mousedown 1 sleep 0.1 $stroke sleep 0.1 mouseup 1
  sleep 0.3
}

# The loops a player draws on a level's printed page, from its marker file:
# one line "cx cy a b" (a box in page fractions) for each platform mark.
#  - A mark's loop holds the mark and the stars that float over its surface
#    (the nearest platform of the star's height); marks are kept out of the
#    loops of other marks' platforms.
#  - A PLATFORM_REL mark stands on the platform of the platform mark before
#    it: its loop is drawn inside that one's, which grows to hold it.
#  - A ramp's loop reaches along its angle to the platform of its high end
#    (and of its low end when that is not the ground), stopping a gap short
#    so the two stay separate regions, and spans that platform's width.
#  - A player who must climb draws steps: a platform two or more units up
#    (PLATFORM_ABS) is drawn inside the loop of a platform one unit lower
#    when that fits, so the hero climbs one unit at a time instead of
#    jumping a gap.
pt_level_loops() {
  tr '\n' ' ' <"$1" | sed 's/<!--[^>]*-->//g; s/<marker/\n<marker/g' | awk '
    function attr(line, key,   m) {
      if (match(line, key "=\"[^\"]*\"")) return substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
      return ""
    }
    /^<marker/ {
      t = attr($0, "type"); if (t == "") t = "PLATFORM_ABS"
      split(attr($0, "pos"), p, /[ ,]+/)
      n++; type[n] = t; x[n] = p[1] + 0; y[n] = p[2] + 0
      h0[n] = attr($0, "height0") + 0
      h1[n] = (attr($0, "height1") == "") ? 1 : attr($0, "height1") + 0
      ang[n] = attr($0, "angle") + 0
    }
    END {
      m = 0.05; g = 0.035; gap = 0.025; rampGround = 0.08
      last = 0
      for (i = 1; i <= n; ++i) {
        plat[i] = type[i] ~ /^PLATFORM_/
        if (!plat[i]) continue
        parent[i] = (type[i] ~ /_REL$/) ? last : 0
        base = parent[i] ? top[parent[i]] : 0
        lo[i] = base + h0[i]; hi[i] = lo[i]
        if (type[i] ~ /RAMP/) hi[i] = base + h1[i]
        top[i] = hi[i] > lo[i] ? hi[i] : lo[i]
        last = i
      }
      # A platform two or more units up is drawn inside the loop of a platform
      # one unit lower, nearest first: a step the hero can climb. A step that
      # would not fit (loops touching, the start or a ground star covered) is
      # left out.
      for (i = 1; i <= n; ++i) {
        step[i] = 0
        if (!plat[i] || parent[i] || type[i] != "PLATFORM_ABS" || lo[i] < 2) continue
        for (tried = 1; tried <= n; ++tried) {
          best = 0; bestD = 1e9
          for (j = 1; j <= n; ++j) {
            if (j == i || !plat[j] || type[j] ~ /RAMP/ || top[j] != lo[i] - 1 || triedStep[i, j]) continue
            d = (x[j] - x[i]) ^ 2 + (y[j] - y[i]) ^ 2
            if (d < bestD) { bestD = d; best = j }
          }
          if (!best) break
          triedStep[i, best] = 1
          step[i] = best
          if (layout()) break
          step[i] = 0
        }
      }
      layout()
      for (i = 1; i <= n; ++i)
        if (plat[i]) printf "%.4f %.4f %.4f %.4f\n", (x0[i] + x1[i]) / 2, (y0[i] + y1[i]) / 2, (x1[i] - x0[i]) / 2, (y1[i] - y0[i]) / 2
    }
    # The boxes of every loop; false when two loops that are not nested
    # would touch, a loop would hold the start or a star on the ground, or a
    # mark would fall inside the loop of a platform on top of its own.
    function layout(   i, j, s, k, best, bestD, d, l, u, depth, deepest, dx, dy) {
      for (i = 1; i <= n; ++i) {
        if (!plat[i]) continue
        x0[i] = x[i] - m; x1[i] = x[i] + m; y0[i] = y[i] - m; y1[i] = y[i] + m
        drawnParent[i] = parent[i] ? parent[i] : step[i]
      }
      # Stars over a surface: the nearest platform whose height range holds
      # the star height.
      for (s = 1; s <= n; ++s) {
        if (type[s] != "STAR" || h0[s] <= 0) continue
        best = 0; bestD = 1e9
        for (i = 1; i <= n; ++i) {
          if (!plat[i]) continue
          l = lo[i] < hi[i] ? lo[i] : hi[i]; u = lo[i] < hi[i] ? hi[i] : lo[i]
          if (h0[s] < l || h0[s] > u) continue
          d = (x[s] - x[i]) ^ 2 + (y[s] - y[i]) ^ 2
          if (d < bestD) { bestD = d; best = i }
        }
        if (best) grow(best, x[s] - m, y[s] - m, x[s] + m, y[s] + m)
      }
      # Children inside parents, the deepest first.
      deepest = 0
      for (i = 1; i <= n; ++i) {
        if (!plat[i]) continue
        depth[i] = 0
        for (k = drawnParent[i]; k && depth[i] <= n; k = drawnParent[k]) depth[i]++
        if (depth[i] > deepest) deepest = depth[i]
      }
      for (d = deepest; d >= 1; --d)
        for (i = 1; i <= n; ++i)
          if (plat[i] && depth[i] == d) grow(drawnParent[i], x0[i] - g, y0[i] - g, x1[i] + g, y1[i] + g)
      # Ramps reach their neighbours.
      for (i = 1; i <= n; ++i) {
        if (!plat[i] || type[i] !~ /RAMP/) continue
        dx = cos(ang[i] * 3.14159265 / 180); dy = -sin(ang[i] * 3.14159265 / 180)
        reach(i, hi[i], dx, dy)
        if (lo[i] > 0) reach(i, lo[i], -dx, -dy)
        else grow(i, x[i] - dx * rampGround - m, y[i] - dy * rampGround - m, x[i] - dx * rampGround + m, y[i] - dy * rampGround + m)
      }
      for (i = 1; i <= n; ++i) {
        if (!plat[i]) continue
        if (x0[i] < 0.02 || y0[i] < 0.02 || x1[i] > 0.98 || y1[i] > 0.98) return 0
        for (j = i + 1; j <= n; ++j)
          if (plat[j] && !above(i, j) && !above(j, i) && x0[i] < x1[j] + gap && x0[j] < x1[i] + gap && y0[i] < y1[j] + gap && y0[j] < y1[i] + gap) return 0
        for (k = 1; k <= n; ++k) {
          if (!inside(k, i)) continue
          if (type[k] == "PLAYER" || (type[k] == "STAR" && h0[k] == 0)) return 0
          if (plat[k] && k != i && above(i, k)) return 0
        }
      }
      return 1
    }
    # Whether platform a is drawn inside platform b, at any depth.
    function above(a, b,   k, steps) {
      for (k = drawnParent[a]; k && steps++ <= n; k = drawnParent[k]) if (k == b) return 1
      return 0
    }
    function inside(k, i) { return x[k] > x0[i] && x[k] < x1[i] && y[k] > y0[i] && y[k] < y1[i] }
    function grow(i, a0, b0, a1, b1) {
      if (a0 < x0[i]) x0[i] = a0; if (b0 < y0[i]) y0[i] = b0
      if (a1 > x1[i]) x1[i] = a1; if (b1 > y1[i]) y1[i] = b1
    }
    # The nearest platform of height h in direction (dx, dy): the ramp grows
    # up to a gap short of it and across its width.
    function reach(i, h, dx, dy,   j, best, bestD, d) {
      best = 0; bestD = 1e9
      for (j = 1; j <= n; ++j) {
        if (j == i || !plat[j] || type[j] ~ /RAMP/ || lo[j] != h) continue
        d = (x[j] - x[i]) * dx + (y[j] - y[i]) * dy
        if (d > 0 && d < bestD) { bestD = d; best = j }
      }
      if (!best) return
      if (dx > 0.5) grow(i, x1[i], y0[best], x0[best] - gap, y1[best])
      else if (dx < -0.5) grow(i, x1[best] + gap, y0[best], x0[i], y1[best])
      else if (dy > 0.5) grow(i, x0[best], y1[i], x1[best], y0[best] - gap)
      else grow(i, x0[best], y1[best] + gap, x1[i], y0[i])
    }'
}

# Draws every loop of a level's marker file on the open sketch pad.
pt_draw_level() {
  local cx cy a b
  while read -r cx cy a b; do
    pt_pad_loop "$cx" "$cy" "$a" "$b"
  done < <(pt_level_loops "$1")
}

# A design drawn on its sheet: a body and a head, inside every kind's frame
# (the frames all hold the middle of the sheet, x -0.45..0.45, y -0.55..0.55).
pt_draw_design() {
  pt_pad_loop 0.5 0.56 0.14 0.17
  pt_pad_loop 0.5 0.31 0.065 0.06
}

# Closes the window the way a window manager does; the game must end with
# status 0 and no crash in its log.
pt_finish() {
  pt_keep_log
  "$PT_CLOSER" "$PT_WINDOW" >/dev/null 2>&1 || true
  local i status=0
  for ((i = 0; i < 600 * PT_PATIENCE; ++i)); do
    kill -0 "$PT_PID" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$PT_PID" 2>/dev/null && pt_fail "the game did not end after its window was closed"
  wait "$PT_PID" || status=$?
  PT_PID=""
  [ "$status" -eq 0 ] || pt_fail "the game ended with status $status"
  ! grep -q "Unhandled Exception" Log.txt || pt_fail "the game crashed"
}

# The game's log beside the screenshots, one file for each run of the game.
pt_keep_log() {
  PT_RUN_NO=$((${PT_RUN_NO:-0} + 1))
  cp "$PT_WORK/Log.txt" "$PT_SHOTS/Log-$PT_RUN_NO.txt" 2>/dev/null || true
}
