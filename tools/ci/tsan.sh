#!/usr/bin/env bash
# Builds the test executables that run work on several threads with ThreadSanitizer and runs
# them; any report fails. Expects the normal build in build/ (its encoder front ends are used).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
targets=(tests_converter tests_files tests_videostore tests_engine_runner tests_player)
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_SANITIZE=thread \
  "${launcher[@]}" >/dev/null
ninja -C "$root/build-tsan" "${targets[@]}"
export QT_QPA_PLATFORM=offscreen TV_BIN_DIR="$root/build/bin" TV_SOURCE_DIR="$root"
export TSAN_OPTIONS="halt_on_error=0 die_after_fork=0 exitcode=66 suppressions=$root/tools/ci/tsan.supp"
cd "$root/build-tsan/tests"
status=0
for t in "${targets[@]}"; do
  echo "== $t (ThreadSanitizer)"
  if ! ./"$t" --gtest_brief=1; then status=1; fi
done
exit $status
