#!/usr/bin/env bash
# Installs what is missing, builds the game (optimised, with debug
# information) and starts it from the build folder. Arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target zephrane -j"$(nproc)"
cd build/bin
exec ./zephrane "$@"
