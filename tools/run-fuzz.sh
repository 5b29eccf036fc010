#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) in their own clang build with libFuzzer
# and the address and undefined-behaviour sanitizers, and runs each briefly
# from its seeds. Called by test.sh after the main build (its Data/ folder
# gives seeds); FUZZ_SECONDS sets the time per target (default 20).
#
# A target that finds a fault leaves the input in build-fuzz/ and the script
# replays it with the sanitizer report shown, then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
build=build-fuzz
data=build-test/bin/Data

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHRANE_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Seeds per target: folders of inputs the loaders accept.
seed() {
  local name=$1 corpus=$2
  case "$name" in
    scene)
      "$build"/bin/make-fuzz-seeds "$corpus"
      cp "$data"/*.sce "$corpus"/ 2>/dev/null || true ;;
    effect)
      cp data/*.fx "$corpus"/ ;;
  esac
}

status=0
for target in "$build"/bin/fuzz_*; do
  name=${target##*/fuzz_}
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seed "$name" "$corpus"
  echo "fuzz: $name for ${seconds}s"
  # Standard error of the target is closed (the loaders log every refused
  # input); libFuzzer and the sanitizers keep their own copy of it.
  if ! (cd "$build" && "./bin/fuzz_$name" -max_total_time="$seconds" -close_fd_mask=2 \
        -artifact_prefix="./$name-" "corpus/$name" >"$name.log" 2>&1); then
    tail -n 30 "$build/$name.log"
    for crash in "$build/$name"-*; do
      [ -f "$crash" ] && (cd "$build" && "./bin/fuzz_$name" "${crash##*/}" 2>&1 | tail -n 40) || true
    done
    status=1
  else
    tail -n 1 "$build/$name.log"
  fi
done
exit $status
