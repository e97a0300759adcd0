#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Quiet; installs only what is missing; runs apt-get update only then.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev libgl-dev fonts-dejavu-core
  libsqlite3-dev sqlite3-pcre
  libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev libimagequant-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool
  clang libclang-rt-14-dev
  libjpeg-turbo-progs imagemagick libvips-tools
  lua5.4
  desktop-file-utils
  linux-perf
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
