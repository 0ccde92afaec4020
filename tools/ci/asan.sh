#!/usr/bin/env bash
# Builds the parsers' tests and the fuzz harnesses' corpus replays with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them; any report fails. Expects the normal build in build/
# (its encoder front ends are used by the front-end tests).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
targets=(tests_xml tests_frontends tests_media)
for h in xml lnk mediainfo webvideo frontend; do targets+=("fuzz_replay_$h"); done
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTV_SANITIZE=address \
  "${launcher[@]}" >/dev/null
ninja -C "$root/build-asan" "${targets[@]}"
export QT_QPA_PLATFORM=offscreen TV_BIN_DIR="$root/build/bin" TV_SOURCE_DIR="$root"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:exitcode=67"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$root/build-asan/tests"
status=0
for t in tests_xml tests_frontends tests_media; do
  echo "== $t (AddressSanitizer, UndefinedBehaviorSanitizer)"
  if ! ./"$t" --gtest_brief=1; then status=1; fi
done
for h in xml lnk mediainfo webvideo frontend; do
  echo "== fuzz corpus $h (AddressSanitizer, UndefinedBehaviorSanitizer)"
  if ! ./"fuzz_replay_$h" "$root/tests/fuzz/corpus/$h"; then status=1; fi
done
exit $status
