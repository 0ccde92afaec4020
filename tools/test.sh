#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test; the last lines are CTest's summary.
# --fast (first argument) runs only the quick layers: everything but the end-to-end runs (label
# e2e) and the window's tests (label window). Other arguments go to CMake (CI adds -DTV_WERROR=ON).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
filter=()
if [ "${1:-}" = "--fast" ]; then
  shift
  filter=(-LE '^(e2e|window)$')
fi
bash "$root/tools/build.sh" "$@"
cd "$root/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "${filter[@]}"
