#!/usr/bin/env bash
# Installs every Debian package the project builds, runs and tests with.
# Quick when everything is already there: it only asks dpkg.
set -euo pipefail

PACKAGES=(
  # build and test
  g++ cmake make pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  # engine libraries
  libtinyxml-dev libtriangle-dev
  libsdl2-dev libepoxy-dev libx11-dev
  libstb-dev fonts-dejavu-core
  libopenal-dev libvorbis-dev libsndfile1-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libv4l-dev libcups2-dev libdw-dev
  # a private print server for the printing test
  cups-daemon
  # headless rendering and runs of the real program
  libgl1-mesa-dri libegl1 libegl-mesa0 libgl1 xvfb xdotool xauth
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# One dpkg query for the lot; a package it does not know is simply missing.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"

# Triangle lives in Debian's non-free component. Derive a non-free entry from
# the machine's own Debian sources instead of naming any mirror here.
NONFREE=/etc/apt/sources.list.d/zephrane-non-free.sources
if ! grep -rqsE '(^|[[:space:]])non-free([[:space:]]|$)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas whose suites are plain Debian ones: swap the components.
    awk 'BEGIN{RS=""; ORS="\n\n"}
         /Suites:/ && /debian/ {
           out=""; n=split($0, lines, "\n")
           for (i=1;i<=n;i++) {
             if (lines[i] ~ /^Components:/) lines[i]="Components: non-free"
             out = out lines[i] "\n"
           }
           printf "%s\n", out
         }' "$f" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    awk '$1=="deb" && $0 ~ /debian/ {
           printf "Types: deb\nURIs: %s\nSuites: %s\nComponents: non-free\n\n", $2, $3 }' \
      /etc/apt/sources.list >>"$tmp"
  fi
  if [ -s "$tmp" ]; then
    $SUDO install -m 644 "$tmp" "$NONFREE"
  fi
  rm -f "$tmp"
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
