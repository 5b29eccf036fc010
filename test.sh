#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs
# every test headless: unit tests, rendering tests on SDL's offscreen driver
# with Mesa's software GL, sound tests on OpenAL Soft's null or loopback
# output, and runs of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh

export SDL_AUDIODRIVER=dummy
export ALSOFT_DRIVERS=null
export LIBGL_ALWAYS_SOFTWARE=1

jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHRANE_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
cd build-test
# Its summary ("100% tests passed, ...") is the last word: no label timings after it.
ctest --output-on-failure --no-label-summary -j"$jobs" --timeout 300
