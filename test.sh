#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test headless: unit tests, rendering tests on SDL's offscreen driver
# with Mesa's software GL, sound tests on OpenAL Soft's null or loopback
# output, and runs of the real program under Xvfb.
#
# In CI (CI=true), or with ZEPHRANE_SANITIZERS=1, it first builds the unit,
# rendering and sound tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs them with leak detection on.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

export SDL_AUDIODRIVER=dummy
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1

jobs=$(nproc)

# One line for each failed test of a ctest log: its name and the first report
# in its output (a sanitizer's error, a failed expectation and the line after
# it, a leak checker's fault), so the reason stands beside the name at the
# very end of the output, where a CI log's tail shows it.
failure_reasons() {
  awk '
    / Test +#[0-9]+: .*\*\*\*(Failed|Exception|Timeout|Not Run)/ {
      name = $0; sub(/^.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
      status = $0; sub(/^.*\*\*\*/, "", status); sub(/ +[0-9.]+ sec.*$/, "", status)
      want = 1; more = 0; next
    }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:|^ +Start +[0-9]+: / {
      if (want) print name ": " status
      want = 0; more = 0
    }
    more { print "    " $0; more = 0; next }
    want && /(^==[0-9]+==ERROR|^SUMMARY:|runtime error:|: Failure$|LeakSanitizer has encountered)/ {
      print name ": " status ": " $0; want = 0; more = ($0 ~ /: Failure$/)
    }
    END { if (want) print name ": " status }
  ' "$1" | head -n 24
}

checked=0
if [[ "${CI:-}" == "true" || "${ZEPHRANE_SANITIZERS:-0}" == "1" ]]; then
  # The test folders it runs; the program runs, the tools' harness and the
  # fuzz targets (sanitized already) belong to the plain build.
  folders=(core platform media capture world game gl)
  targets=()
  for folder in "${folders[@]}"; do targets+=("${folder}_tests"); done
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHRANE_WERROR=ON -DZEPHRANE_SANITIZE=ON >/dev/null
  cmake --build build-asan -j"$jobs" --target "${targets[@]}"
  labels="^($(IFS='|'; echo "${folders[*]}"))\$"
  # Leaks are errors, but for the few the system's libraries keep (listed in
  # the suppression file); undefined behaviour stops the test with its stack.
  # The leak checker stops every thread to look at their stacks, and it
  # sometimes faults on the rasterizer threads of Mesa's software renderer
  # as they end: the renderer draws on the calling thread instead
  # (LP_NUM_THREADS=0; the tests run side by side anyway), and it keeps no
  # shader cache on disk (MESA_SHADER_CACHE_DISABLE), whose writer is the one
  # other thread it starts: a checker fault was still seen once in a loaded
  # run. Every test runs
  # once: a fault that shows only sometimes is a fault to find, not to rerun.
  # Its output is kept in build-asan/checked-run.log too: a failure is
  # repeated at the very end, where a CI log's tail shows it.
  (cd build-asan &&
    LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true \
    ASAN_OPTIONS=detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$PWD/../tests/support/LeakSuppressions.txt:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --no-label-summary -j"$jobs" --timeout 600 -L "$labels" \
      2>&1 | tee checked-run.log; exit "${PIPESTATUS[0]}") || checked=1
fi

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHRANE_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
cd build-test
# Its summary ("100% tests passed, ...") is the last word when all pass: no
# label timings after it. Every test runs once. The runs of the real program play under Xvfb with
# "debug fixedstep": each frame is one step of the game's time and the
# scripted players keep the game's time, so a busy machine slows a run down
# without changing what happens in it.
plain=0
ctest --output-on-failure --no-label-summary -j"$jobs" --timeout 300 2>&1 | tee test-run.log || plain=1
cd ..
if [[ $plain -ne 0 ]]; then
  echo "Why the tests above failed:"
  failure_reasons build-test/test-run.log
fi
if [[ $checked -ne 0 ]]; then
  # The sanitizer's reports of the failed tests, then their names and why.
  echo "The sanitizer run above failed. Its reports:"
  grep -E -A4 '(^==[0-9]+==ERROR|^SUMMARY:|runtime error:|: Failure$|LeakSanitizer has encountered)' \
    build-asan/checked-run.log | head -n 80 || true
  sed -n '/tests failed out of/,$p' build-asan/checked-run.log
  echo "Why, test by test:"
  failure_reasons build-asan/checked-run.log
fi
[[ $plain -eq 0 && $checked -eq 0 ]]
