# Steering the hero with the keyboard, for scripted runs of the real game
# under Xvfb. Source this file; the game must have been started with "debug"
# (its level then logs a "Telemetry" line ten times a second of the game's
# time, described in world/Telemetry.h) and "fixedstep" (every frame is one
# world step, so a slow machine plays the same game, only slower), and its
# window must have the keyboard focus. Every time the driver keeps is the
# game's, as the telemetry tells it: a loaded machine slows the game and the
# driver alike. Needs xdotool, awk, tail and stdbuf; bash only.
#
#   source tests/e2e/steer.sh
#   STEER_LOG=Log.txt     # the game's log (the default)
#   STEER_PID=$pid        # the game's process: the driver gives up when it ends
#   STEER_TICK=myfunc     # optional: run on every step, after the keys are set
#   STEER_ANSWER=FILE     # the game was started with "lockstep=FILE"
#                         # and waits after each telemetry line until the
#                         # driver has set its keys and written the line's
#                         # game time (ms) to FILE; the file is removed when
#                         # the driver stops steering, so the game goes on;
#                         # steer_take_turns before a level starts makes
#                         # every line of it a turn, the intro's first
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
#   steer_enter_play 120 [CMD]  # skips the laser intro with Return and waits
#                         # until the hero is there; 0 when it is, 1 after
#                         # 120 s of real time or a dead game. It answers the
#                         # intro's lines and holds Return from the one
#                         # STEER_SKIP_MS (default 2000) ms of game time into
#                         # the intro until the first telemetry line, which
#                         # it leaves for steer_win to answer; CMD runs just
#                         # before (a screenshot of the intro), or when the
#                         # hero is there should the intro end first.
#   steer_win 300         # runs and jumps to each star in turn until the log
#                         # shows the outcome: 0 won ("Level complete"), 1 lost
#                         # or triggered, 2 after 300 s of the game's time, a
#                         # game that stands still for STEER_STALL s of real
#                         # time (default 180) or an ended game; every key is
#                         # let go on return
#   steer_release         # lets go of every key the driver holds
#   steer_keys KEY...     # holds exactly these keys (steer_release lets go)
#   steer_follow; steer_read; steer_stop   # a driver of its own: follows the
#                         # log from STEER_FROM, reads the lines it gained
#                         # (true with a new telemetry line in STEER_LINE),
#                         # and lets go of the keys, the game and the log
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
# After three such jumps with no progress between, the hero goes round
# instead: a side too high to jump is in the way.
# A star over a surface two units up is reached by climbing the step one
# unit up nearest to it (STEER_STEPS), judged from where the hero last stood
# so that the jump onto the step lands on it; on the step, the jump toward the star
# is taken once past its middle, the held jetpack gliding the hero over the
# gap. A star more than a jump above the hero (over a platform the hero
# cannot climb to) is reached by an elevator when STEER_LIFTS names some: the
# driver runs to the one nearest the star, stands on it while it climbs,
# and runs on to the star once the star is within a jump.
# The game reads the keys once a frame, so a press let go before the next
# frame is never seen: on a slow machine a jump's Space is held until the
# hero is off the ground (at most 0.3 s of the game's time) instead of one
# step of the driver.
# The driver follows the log as it grows (tail), deciding once for each new
# telemetry line in one awk process that lasts the level, which sends the
# keys through one xdotool process; with STEER_ANSWER the game takes turns with it, so a
# driver a busy machine keeps from running still presses its keys at the
# same game time, and the hero never runs on under keys meant for a moment
# long past.

STEER_LOG=${STEER_LOG:-Log.txt}
STEER_PID=${STEER_PID:-}
STEER_TICK=${STEER_TICK:-}
STEER_ANSWER=${STEER_ANSWER:-}
STEER_LIFTS=${STEER_LIFTS:-}
STEER_STEPS=${STEER_STEPS:-}
STEER_UNIT=${STEER_UNIT:-0}
STEER_STALL=${STEER_STALL:-180}
STEER_SKIP_MS=${STEER_SKIP_MS:-2000}
STEER_FROM=0
STEER_LINE=""
STEER_STATE=wait
steer_outcome=""
steer_tail=""
steer_dir=""
declare -A steer_held=()

steer_alive() { [ -z "$STEER_PID" ] || kill -0 "$STEER_PID" 2>/dev/null; }

# From the next line the game logs on, it waits for the driver's answer:
# called before a level starts, no frame of it runs ahead of the driver.
steer_take_turns() { echo 0 >"$STEER_ANSWER"; }

# The game time a log line states ("Telemetry t=12.345 ..." or "Laser intro
# t=12.345"), in ms, in STEER_MS: no process started for it.
steer_time_ms() {
  local t=${1#* t=}
  t=${t%% *}
  STEER_MS=$((10#${t/./}))
}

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

steer_enter_play() {
  local deadline=$((SECONDS + ${1:-120})) hook=${2:-} line first="" held=0 rc=1
  # Taking turns, the intro is skipped at the same game time on every run:
  # the game waits after each of its lines until it is answered, so Return
  # pressed before the answer is seen by the next frame. It is held until
  # the hero is there, so no frame of the intro misses it.
  steer_follow
  while [ $SECONDS -lt $deadline ] && steer_alive; do
    read -r -t 1 -u "$STEER_FD" line || continue
    case "$line" in
      *"Telemetry t="*) STEER_LINE=$line; rc=0; break ;;
      *"Laser intro t="*)
        steer_time_ms "$line"
        first=${first:-$STEER_MS}
        if [ "$held" = 0 ] && [ $((STEER_MS - first)) -ge "$STEER_SKIP_MS" ]; then
          if [ -n "$hook" ]; then "$hook"; hook=""; fi
          xdotool keydown Return
          held=1
        fi
        echo "$STEER_MS" >"$STEER_ANSWER" ;;
    esac
  done
  # Let go before the first telemetry line is answered.
  if [ "$held" = 1 ]; then xdotool keyup Return; fi
  steer_unfollow
  if [ "$rc" = 0 ] && [ -n "$hook" ]; then "$hook"; fi
  return "$rc"
}

# The pilot: one awk process for the whole level, reading telemetry lines
# and writing xdotool commands, which one xdotool process reads (so no
# process starts for a step: on a busy machine each start took a quarter
# of a second). For each line it sets the keys and asks the X server where
# the pointer is; the answer comes back once the keys are in the server.
# "release" lets go of every key. Its state between lines: the checkpoint
# the stuck test measures from (see below), the game time Space went down
# for a jump (-1 when it is not held for one), the goal star
# ("x,y,z,collected,since", "-" for none), the height of the feet when the
# hero last stood, and the keys held.
# shellcheck disable=SC2016 # the program is awk
steer_pilot_program='
    function wrap(a) { while (a > 180) a -= 360; while (a <= -180) a += 360; return a }
    # Holds exactly the keys named (blank-separated), letting go of the
    # others; the pointer query after them is the sign they are in.
    function hold(want,   n, w, i, k, up, down) {
      n = split(want, w, " ")
      for (k in wanted) delete wanted[k]
      for (i = 1; i <= n; i++) wanted[w[i]] = 1
      up = ""; down = ""
      for (k in held) if (!(k in wanted)) { up = up " " k; delete held[k] }
      for (k in wanted) if (!(k in held)) { down = down " " k; held[k] = 1 }
      if (up != "") print "keyup --delay 0" up
      if (down != "") print "keydown --delay 0" down
      print "getmouselocation"
      fflush()
    }
    BEGIN { check = "-"; st = -1; goal = "-"; stood = "" }
    $1 == "release" { hold(""); next }
    {
      for (k in v) delete v[k]
      for (i = 1; i <= NF; i++) { if (split($i, kv, "=") == 2) v[kv[1]] = kv[2] }
      split(v["pos"], p, ",")
      t = v["t"]; air = v["air"] + 0
      if (v["star"] == "none") { check = "-"; st = -1; goal = "-"; hold(""); next }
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
      # out of reach of a jump: the way up is found back from the star, each
      # time the platform one unit lower nearest the last one found, down
      # to one a unit above the hero, which is the goal first, a step to
      # climb (so a tower is climbed tier by tier, not by a lookout beside
      # it whose top is as high as the first tier of the tower).
      # The height climbed from is the one last stood on: a jump onto the
      # step lifts the feet past it, and judged from there the star would
      # seem within reach, the hero gliding on over the step and falling
      # short of the star every time instead of landing on it.
      climb = 0
      feet = p[2] - 1.5
      if (air == 0 || stood == "") stood = feet
      if (steps != "" && unit > 0) {
        ns = split(steps, step, " ")
        tx = s[1]; tz = s[3]; top = s[2] - 2 * unit
        while (top > stood + 1.5 * unit) {
          best = 1e18
          for (i = 1; i <= ns; i++) {
            split(step[i], q, ",")
            if (q[3] <= top - 1.5 * unit || q[3] > top - 0.5 * unit) continue
            e = (q[1] - tx) ^ 2 + (q[2] - tz) ^ 2
            if (e < best) { best = e; bx = q[1]; bz = q[2]; btop = q[3] }
          }
          if (best == 1e18) break
          tx = bx; tz = bz; top = btop; climb = 1
        }
        if (climb) { dx = tx - p[1]; dz = tz - p[3]; dy = top - feet }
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

      # Stuck, though running: hardly moved since the checkpoint 0.7 s ago
      # (standing against the side of a platform), or no nearer the goal
      # at two checks in a row (sliding along it; one such check is only a
      # turn toward the goal). A stuck hero jumps; after three such jumps
      # with no progress between (a side too high to jump, between the hero
      # and its goal) it goes round: 1.5 s sideways of the goal, twice to
      # one side and then twice to the other while no progress is made.
      # The checkpoint "x,z,t,n,jumps,detour until,detours".
      stuck = 0
      if (split(check, c, ",") != 7) { c[1] = p[1]; c[2] = p[3]; c[3] = t; c[4] = 0; c[5] = 0; c[6] = -1; c[7] = 0 }
      detour = (t < c[6])
      if (detour) { c[1] = p[1]; c[2] = p[3]; c[3] = t }
      if (!detour && t - c[3] >= 0.7) {
        mx = p[1] - c[1]; mz = p[3] - c[2]
        then = sqrt((p[1] + dx - c[1]) ^ 2 + (p[3] + dz - c[2]) ^ 2)
        if (then - d < 0.7) c[4]++
        else { c[4] = 0; c[5] = 0; c[7] = 0 }
        stuck = ((mx * mx + mz * mz < 0.5 || c[4] >= 2) && d > (ride ? 2 : 2.5) && air == 0)
        if (stuck) { c[4] = 0; c[5]++ }
        if (stuck && c[5] >= 3 && !ride) { stuck = 0; c[5] = 0; c[6] = t + 1.5; c[7]++; detour = 1 }
        c[1] = p[1]; c[2] = p[3]; c[3] = t
      }
      check = c[1] "," c[2] "," c[3] "," c[4] "," c[5] "," c[6] "," c[7]
      if (detour) err = wrap(err + (int((c[7] - 1) / 2) % 2 ? -90 : 90))

      keys = ""
      if (d > (ride ? 2 : 2.5)) {
        # The nearest of the eight directions the keys give, relative to cam.
        r = int(err / 45 + (err < 0 ? -0.5 : 0.5))
        if (r >= -1 && r <= 1) keys = keys " Up"
        if (r >= 3 || r <= -3) keys = keys " Down"
        if (r >= 1 && r <= 3) keys = keys " d"
        if (r <= -1 && r >= -3) keys = keys " a"
      }

      # A star over a surface higher than the feet, with the jetpack: the
      # jump is taken from further off, as the held jetpack glides it over
      # the gap between two platforms. Standing on a platform (a step
      # climbed for the star), it is taken as soon as the hero is past the
      # middle of the platform on the way to the star: running on, it would
      # drop off its edge to the ground before the star is near.
      reach = 7
      glide = 0
      if (unit >= 6 && !climb && !ride && s[2] - 2 * unit - feet > 0.5 * unit) {
        reach = 22
        if (steps != "" && feet > 0.5 * unit) {
          ns = split(steps, step, " "); best = 1e18
          for (i = 1; i <= ns; i++) {
            split(step[i], q, ",")
            if (q[3] < feet - 0.5 * unit || q[3] > feet + 0.5 * unit) continue
            e = (q[1] - p[1]) ^ 2 + (q[2] - p[3]) ^ 2
            if (e < best) { best = e; ox = p[1] - q[1]; oz = p[3] - q[2] }
          }
          if (best < 1e18 && d > 0 && (ox * dx + oz * dz) / d > 4) glide = 1
        }
      }
      # A jump on the ground is a fresh press, held until the hero is off
      # the ground, or let go after 0.3 s so that the next one is fresh; in
      # the air Space is held while the star is above (the jetpack, when
      # there is one, slows the fall).
      jump = ((!ride && dy > 3 && (d < reach || glide)) || stuck)
      if (air == 0 && jump) {
        if (st < 0) { st = t; keys = keys " space" }
        else if (t - st < 0.3) keys = keys " space"
        else st = -1
      } else {
        st = -1
        if (air == 1 && dy > 1 && !ride) keys = keys " space"
      }
      hold(keys)
    }'


# Follows the log from the mark on: the lines it gains come on descriptor
# STEER_FD as the game writes them (where tail cannot be told of a change,
# it looks every 20 ms: the game may be waiting for the driver's answer).
steer_follow() {
  exec {STEER_FD}< <(exec tail -s 0.02 -n "+$((STEER_FROM + 1))" -f "$STEER_LOG" 2>/dev/null)
  steer_tail=$!
}

steer_unfollow() {
  kill "$steer_tail" 2>/dev/null || true
  exec {STEER_FD}<&-
}

# Reads the lines the log has gained, waiting up to a second for the first:
# sets STEER_LINE to the last telemetry line among them and steer_outcome
# when the level is over. False when no telemetry line came.
steer_read() {
  local line fresh=1
  read -r -t 1 -u "$STEER_FD" line || return 1
  while :; do
    case "$line" in
      *"Telemetry t="*) STEER_LINE=$line; fresh=0 ;;
      *"Level complete"*) steer_outcome=won ;;
      *"Level failed"*) steer_outcome=lost ;;
      *"Level triggered"*) steer_outcome=triggered ;;
    esac
    read -r -t 0 -u "$STEER_FD" || break
    read -r -u "$STEER_FD" line || break
  done
  [ -n "$steer_outcome" ] && return 0
  return "$fresh"
}

# Starts the pilot for the level (STEER_LIFTS, STEER_STEPS and STEER_UNIT as
# they stand): lines go in on STEER_PILOT, the X server's answers come out on
# STEER_ACK.
steer_pilot_start() {
  local awk=(awk)
  # mawk reads a pipe in blocks unless told to take each line as it comes.
  if awk -W version 2>/dev/null | grep -q mawk; then awk+=(-W interactive); fi
  steer_dir=$(mktemp -d)
  mkfifo "$steer_dir/ack"
  exec {STEER_PILOT}> >("${awk[@]}" -v lifts="$STEER_LIFTS" -v steps="$STEER_STEPS" -v unit="$STEER_UNIT" \
    "$steer_pilot_program" | stdbuf -oL xdotool - >"$steer_dir/ack" 2>/dev/null)
  exec {STEER_ACK}<"$steer_dir/ack"
}

# One line to the pilot; false when the pilot gave no answer.
steer_pilot() {
  printf '%s\n' "$1" >&"$STEER_PILOT" && read -r -t "$STEER_STALL" -u "$STEER_ACK" _
}

steer_pilot_stop() {
  steer_pilot release || true
  exec {STEER_PILOT}>&- {STEER_ACK}<&-
  rm -rf "$steer_dir"
}

# Lets go of the keys and of the game: it no longer waits for answers.
steer_stop() {
  steer_release
  rm -f "$STEER_ANSWER"
  steer_unfollow
}

steer_win() {
  local limit_ms=$((${1:-300} * 1000)) start="" now="" moved=$SECONDS rc=2
  STEER_STATE=wait
  steer_outcome=""
  steer_follow
  steer_pilot_start
  while steer_alive; do
    # The limit is the game's time from the first telemetry line; a game
    # whose time stands still for long (hung, or never in play) is given up.
    if ! steer_read; then
      [ $((SECONDS - moved)) -ge "$STEER_STALL" ] && break
      continue
    fi
    case "$steer_outcome" in
      won) STEER_STATE=won; rc=0; break ;;
      lost | triggered) STEER_STATE=$steer_outcome; rc=1; break ;;
    esac
    moved=$SECONDS
    steer_time_ms "$STEER_LINE"
    now=$STEER_MS
    start=${start:-$now}
    [ $((now - start)) -ge $limit_ms ] && break
    STEER_STATE=play
    if ! steer_pilot "$STEER_LINE"; then
      echo "steer.sh: the pilot stopped answering" >&2
      break
    fi
    # The keys are in the X server, and so in the game's queue before it
    # reads this answer.
    echo "$now" >"$STEER_ANSWER"
    if [ -n "$STEER_TICK" ]; then "$STEER_TICK"; fi
  done
  steer_pilot_stop
  steer_stop
  return "$rc"
}

steer_distance() {
  echo "$STEER_LINE" | awk '{
    for (i = 1; i <= NF; i++) { if (split($i, kv, "=") == 2) v[kv[1]] = kv[2] }
    if (v["star"] == "" || v["star"] == "none") { print -1; exit }
    split(v["pos"], p, ","); split(v["star"], s, ",")
    printf "%.2f\n", sqrt((s[1] - p[1]) ^ 2 + (s[3] - p[3]) ^ 2)
  }'
}
