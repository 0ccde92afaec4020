#!/usr/bin/env bash
# Sets up the machine, builds, and starts the program. Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh"
bin="$root/build/bin"
if [ -x "$bin/tarsier-video-converter" ]; then
  exec "$bin/tarsier-video-converter" "$@"
fi
if [ $# -eq 0 ]; then set -- --help; fi
exec "$bin/tarsier-convert" "$@"
