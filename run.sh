#!/usr/bin/env bash
# Sets the machine up, builds Vireldo and starts it with the given options and path.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup-debian.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target vireldo
exec ./build/vireldo "$@"
