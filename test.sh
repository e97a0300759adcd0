#!/usr/bin/env bash
# Sets the machine up, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
cd build
# Scratch files of the tests go beside the build, not to /tmp, which may be a small RAM disk: some
# tests write pictures of hundreds of megabytes or link the 100 MB executable into their folder.
rm -rf test-tmp && mkdir test-tmp
TMPDIR=$PWD/test-tmp QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -j8
