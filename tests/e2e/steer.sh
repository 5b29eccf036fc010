# Steering the hero with the keyboard, for scripted runs of the real game
# under Xvfb. Source this file; the game must have been started with "debug"
# (its level then logs a "Telemetry" line ten times a second of the game's
# time, described in world/Telemetry.h) and "fixedstep" (every frame is one
# world step, so a slow machine plays the same game, only slower), and its
# window must have the keyboard focus. Every time the driver keeps is the
# game's, as the telemetry tells it: a loaded machine slows the game and the
# driver alike. Needs xdotool and awk; bash only.
#
#   source tests/e2e/steer.sh
#   STEER_LOG=Log.txt     # the game's log (the default)
#   STEER_PID=$pid        # the game's process: the driver gives up when it ends
#   STEER_TICK=myfunc     # optional: run on every step, after the keys are set
#   STEER_LIFTS="x,z ..."  # optional: where the level's elevators stand
#                         # (world x,z); a star too high for a jump is
#                         # reached by riding the one nearest to it
#   STEER_STEPS="x,z,top ..."  # optional, with STEER_UNIT (the level's height
#                         # unit): where the level's platforms stand and the
#                         # heights of their tops (world units); a star over a
#                         # surface two units above the hero is reached by
#                         # first climbing the platform one unit up that lies
#                         # nearest to it
#   steer_mark            # a new level: log lines from here on count
#   steer_enter_play 120  # taps Return (skips the laser intro) until the hero
#                         # is there; 0 when it is, 1 after 120 s of real time
#                         # or a dead game
#   steer_win 300         # runs and jumps to each star in turn until the log
#                         # shows the outcome: 0 won ("Level complete"), 1 lost
#                         # or triggered, 2 after 300 s of the game's time, a
#                         # game that stands still for STEER_STALL s of real
#                         # time (default 180) or an ended game; every key is
#                         # let go on return
#   steer_release         # lets go of every key the driver holds
#   steer_distance        # prints the hero's distance on the ground to the
#                         # star of STEER_LINE (-1 for none)
# After each step STEER_LINE holds the last telemetry line and STEER_STATE
# the outcome so far (play, wait, won, lost, triggered).
#
# How the hero answers the keys: Up/Down and the sideways keys a/d run it
# relative to the camera's view (the line's "cam"), the hero turning to run
# that way; Left/Right orbit the camera about it; Space jumps (held in the
# air, it fires the jetpack). So each step the driver takes the star's
# bearing from the hero, holds the nearest of the eight key directions to it
# (stopping within 2.5 units), jumps when the star is above and within a
# jump's run of it, and jumps when the hero has not moved for 0.7 s or has
# come no nearer for 1.4 s (a platform's side in the way). It leaves the
# camera alone: the orbit keeps turning about 26 degrees after its key is
# let go, which sets a steering loop swinging, while the follow camera
# drifts behind the run by itself.
# A star more than a jump above the hero (over a platform the hero cannot
# climb to) is reached by an elevator when STEER_LIFTS names some: the
# driver runs to the one nearest the star, stands on it while it climbs,
# and runs on to the star once the star is within a jump.
# The game reads the keys once a frame, so a press let go before the next
# frame is never seen: on a slow machine a jump's Space is held until the
# hero is off the ground (at most 0.3 s of the game's time) instead of one
# step of the driver.

STEER_LOG=${STEER_LOG:-Log.txt}
STEER_PID=${STEER_PID:-}
STEER_TICK=${STEER_TICK:-}
STEER_LIFTS=${STEER_LIFTS:-}
STEER_STEPS=${STEER_STEPS:-}
STEER_UNIT=${STEER_UNIT:-0}
STEER_STALL=${STEER_STALL:-180}
STEER_FROM=0
STEER_LINE=""
STEER_STATE=wait
declare -A steer_held=()

steer_alive() { [ -z "$STEER_PID" ] || kill -0 "$STEER_PID" 2>/dev/null; }

steer_mark() { STEER_FROM=$( (wc -l <"$STEER_LOG") 2>/dev/null || echo 0); }

# Holds exactly the keys named, letting go of the others.
steer_keys() {
  local want=" $* " key up=() down=()
  for key in "${!steer_held[@]}"; do
    if [[ $want != *" $key "* ]]; then up+=("$key"); unset "steer_held[$key]"; fi
  done
  for key in "$@"; do
    if [ -z "${steer_held[$key]:-}" ]; then down+=("$key"); steer_held[$key]=1; fi
  done
  if [ ${#up[@]} -gt 0 ]; then xdotool keyup "${up[@]}"; fi
  if [ ${#down[@]} -gt 0 ]; then xdotool keydown "${down[@]}"; fi
}

steer_release() { steer_keys; }

# The last telemetry line after the mark ("" for none).
steer_line() {
  awk -v from="$STEER_FROM" 'NR > from && /Telemetry t=/ { line = $0 } END { print line }' "$STEER_LOG" 2>/dev/null
}

steer_enter_play() {
  local deadline=$((SECONDS + ${1:-120}))
  while [ $SECONDS -lt $deadline ] && steer_alive; do
    STEER_LINE=$(steer_line)
    [ -n "$STEER_LINE" ] && return 0
    xdotool keydown Return; sleep 0.1; xdotool keyup Return
    sleep 0.4
  done
  return 1
}

# One decision from the log: prints the outcome, the checkpoint the stuck
# test measures from ("x,z,t,n": where and when, and how many checks in a
# row found no progress; "-" for none), the game time Space went down for a
# jump (-1 when it is not held for one), the goal star
# ("x,y,z,collected,since", "-" for none) and the keys to hold.
steer_decide() {
  awk -v from="$STEER_FROM" -v check="$1" -v st="$2" -v goal="$3" -v lifts="$STEER_LIFTS" \
    -v steps="$STEER_STEPS" -v unit="$STEER_UNIT" '
    function wrap(a) { while (a > 180) a -= 360; while (a <= -180) a += 360; return a }
    NR <= from { next }
    /Level complete/ { outcome = "won" }
    /Level failed/ { outcome = "lost" }
    /Level triggered/ { outcome = "triggered" }
    /Telemetry t=/ { line = $0 }
    END {
      if (outcome != "") { print outcome, "-", -1, "-"; exit }
      if (line == "") { print "wait", check, st, goal; exit }
      n = split(line, field, " ")
      for (i = 1; i <= n; i++) { if (split(field[i], kv, "=") == 2) v[kv[1]] = kv[2] }
      split(v["pos"], p, ",")
      t = v["t"]; air = v["air"] + 0
      if (v["star"] == "none") { print "wait", "-", -1, "-"; exit }
      # The goal is the star that was nearest when the last one was
      # collected: the nearest one changes as the hero runs, and two stars
      # at about the same distance would otherwise take turns. A goal not
      # reached in 45 s of play gives way to the nearest star again.
      split(v["stars"], count, "/")
      if (split(goal, g, ",") != 5 || g[4] != count[1] || t - g[5] > 45)
        goal = v["star"] "," count[1] "," t
      split(goal, s, ",")
      dx = s[1] - p[1]; dz = s[3] - p[3]; dy = s[2] - p[2]
      # A star over a surface two or more height units above the feet is
      # out of reach of a jump: the platform one unit up that lies nearest
      # the star is the goal first, a step to climb.
      climb = 0
      if (steps != "" && unit > 0) {
        feet = p[2] - 1.5
        if (s[2] - 2 * unit > feet + 1.5 * unit) {
          ns = split(steps, step, " "); best = 1e18
          for (i = 1; i <= ns; i++) {
            split(step[i], q, ",")
            if (q[3] <= feet + 0.5 * unit || q[3] >= feet + 1.5 * unit) continue
            e = (q[1] - s[1]) ^ 2 + (q[2] - s[3]) ^ 2
            if (e < best) { best = e; dx = q[1] - p[1]; dz = q[2] - p[3]; dy = q[3] - feet; climb = 1 }
          }
        }
      }
      # Out of reach of a jump (which lifts the body about ten units) and no
      # step to climb: the elevator nearest the star is the goal until the
      # ride has brought the star within reach.
      ride = 0
      if (!climb && dy > 11.5 && lifts != "") {
        nl = split(lifts, lift, " "); best = 1e18
        for (i = 1; i <= nl; i++) {
          split(lift[i], q, ",")
          e = (q[1] - s[1]) ^ 2 + (q[2] - s[3]) ^ 2
          if (e < best) { best = e; lx = q[1]; lz = q[2] }
        }
        dx = lx - p[1]; dz = lz - p[3]; ride = 1
      }
      d = sqrt(dx * dx + dz * dz)
      err = wrap(atan2(dx, dz) * 57.29578 - v["cam"])

      keys = ""
      if (d > (ride ? 2 : 2.5)) {
        # The nearest of the eight directions the keys give, relative to cam.
        r = int(err / 45 + (err < 0 ? -0.5 : 0.5))
        if (r >= -1 && r <= 1) keys = keys " Up"
        if (r >= 3 || r <= -3) keys = keys " Down"
        if (r >= 1 && r <= 3) keys = keys " d"
        if (r <= -1 && r >= -3) keys = keys " a"
      }

      # Stuck, though running: hardly moved since the checkpoint 0.7 s ago
      # (standing against the side of a platform), or no nearer the goal
      # at two checks in a row (sliding along it; one such check is only a
      # turn toward the goal).
      stuck = 0
      if (split(check, c, ",") != 4) { c[1] = p[1]; c[2] = p[3]; c[3] = t; c[4] = 0 }
      if (t - c[3] >= 0.7) {
        mx = p[1] - c[1]; mz = p[3] - c[2]
        then = sqrt((p[1] + dx - c[1]) ^ 2 + (p[3] + dz - c[2]) ^ 2)
        c[4] = (then - d < 0.7) ? c[4] + 1 : 0
        stuck = ((mx * mx + mz * mz < 0.5 || c[4] >= 2) && d > (ride ? 2 : 2.5) && air == 0)
        if (stuck) c[4] = 0
        c[1] = p[1]; c[2] = p[3]; c[3] = t
      }
      check = c[1] "," c[2] "," c[3] "," c[4]
      # A star over a surface higher than the feet, with the jetpack: the
      # jump is taken from further off, as the held jetpack glides it over
      # the gap between two platforms.
      reach = 7
      if (unit >= 6 && !climb && !ride && s[2] - 2 * unit - (p[2] - 1.5) > 0.5 * unit) reach = 22
      # A jump on the ground is a fresh press, held until the hero is off
      # the ground, or let go after 0.3 s so that the next one is fresh; in
      # the air Space is held while the star is above (the jetpack, when
      # there is one, slows the fall).
      jump = ((!ride && dy > 3 && d < reach) || stuck)
      if (air == 0 && jump) {
        if (st < 0) { st = t; keys = keys " space" }
        else if (t - st < 0.3) keys = keys " space"
        else st = -1
      } else {
        st = -1
        if (air == 1 && dy > 1 && !ride) keys = keys " space"
      }
      print "play", check, st, goal keys
    }' "$STEER_LOG" 2>/dev/null
}

# The game time of a telemetry line in milliseconds ("t=12.345" is 12345);
# empty for none.
steer_time_ms() {
  local t=${1#*Telemetry t=}
  [ "$t" != "$1" ] || return 0
  t=${t%% *}
  echo $((10#${t/./}))
}

steer_win() {
  local limit_ms=$((${1:-300} * 1000)) check=- st=-1 goal=- keys start="" now="" last="" moved=$SECONDS
  STEER_STATE=wait
  while steer_alive; do
    # The limit is the game's time from the first telemetry line; a game
    # whose time stands still for long (hung, or never in play) is given up.
    STEER_LINE=$(steer_line)
    now=$(steer_time_ms "$STEER_LINE")
    if [ -n "$now" ]; then
      start=${start:-$now}
      [ $((now - start)) -ge $limit_ms ] && break
    fi
    if [ "$now" != "$last" ]; then last=$now; moved=$SECONDS; fi
    [ $((SECONDS - moved)) -ge "$STEER_STALL" ] && break
    read -r STEER_STATE check st goal keys < <(steer_decide "$check" "$st" "$goal") || true
    STEER_STATE=${STEER_STATE:-wait}
    case "$STEER_STATE" in
      won) steer_release; return 0 ;;
      lost | triggered) steer_release; return 1 ;;
    esac
    # shellcheck disable=SC2086 # the keys are words
    steer_keys $keys
    if [ -n "$STEER_TICK" ]; then "$STEER_TICK"; fi
    sleep 0.05
  done
  steer_release
  return 2
}

steer_distance() {
  echo "$STEER_LINE" | awk '{
    for (i = 1; i <= NF; i++) { if (split($i, kv, "=") == 2) v[kv[1]] = kv[2] }
    if (v["star"] == "" || v["star"] == "none") { print -1; exit }
    split(v["pos"], p, ","); split(v["star"], s, ",")
    printf "%.2f\n", sqrt((s[1] - p[1]) ^ 2 + (s[3] - p[3]) ^ 2)
  }'
}
