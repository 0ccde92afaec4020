#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test; the last lines are CTest's summary.
# Extra arguments go to CMake (CI adds -DTV_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" "$@"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
