#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, ASan + UBSan) into build-fuzz/ and runs one of them.
#   tools/fuzz/run-fuzz.sh <harness> [seconds=180] [jobs=1]
# Harnesses: xml lnk mediainfo webvideo frontend. The run starts from the saved corpus
# (tests/fuzz/corpus/<harness>/) and works in build-fuzz/corpus/<harness>/; inputs that make the
# harness fail land in build-fuzz/crashes/<harness>/. Copy an input that shows a mended fault
# into the saved corpus, so the corpus test keeps it mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
HARNESS=${1:?harness name}
SECONDS_TO_RUN=${2:-180}
JOBS=${3:-1}
bash "$root/tools/setup.sh" --fuzz
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DTV_BUILD_FUZZ=ON -DTV_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
ninja -C "$root/build-fuzz" -j"${NINJA_JOBS:-2}" "${HARNESS}_fuzz"

work="$root/build-fuzz/corpus/$HARNESS"
crashes="$root/build-fuzz/crashes/$HARNESS"
mkdir -p "$work" "$crashes"
cp -n "$root/tests/fuzz/corpus/$HARNESS"/* "$work/" 2>/dev/null || true
PARALLEL=()
if [ "$JOBS" -gt 1 ]; then PARALLEL=(-jobs="$JOBS" -workers="$JOBS"); fi
cd "$crashes"
"$root/build-fuzz/bin/${HARNESS}_fuzz" "$work" -max_total_time="$SECONDS_TO_RUN" "${PARALLEL[@]}" \
  -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/" -print_final_stats=1
