# Sourced by the measuring scripts: prints the game program to measure, the
# one named by ZEPHRANE_GAME, else a built one under the repository, else
# builds it first (installing what the build needs).
# Usage: game=$(find_game "$root")
find_game() {
  local root=$1 game=${ZEPHRANE_GAME:-} candidate
  if [ -z "$game" ]; then
    for candidate in "$root/build-test/bin/zephrane" "$root/build/bin/zephrane"; do
      if [ -x "$candidate" ]; then game=$candidate; break; fi
    done
  fi
  if [ -z "$game" ]; then
    "$root/tools/install-deps.sh" >&2
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$root/build" --target zephrane -j"$(nproc)" >&2
    game="$root/build/bin/zephrane"
  fi
  realpath "$game"
}
