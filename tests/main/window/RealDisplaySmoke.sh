#!/usr/bin/env bash
# Starts the window program on a real X display (Xvfb, xcb platform) with two generated clips on
# its command line, waits until the window is shown and both thumbnails are loaded, asks it to
# close (SIGTERM, which closes the window like its close button) and expects exit code 0 and
# the settings written at close. Catches a missing platform plugin or library that the
# offscreen tests cannot see.
set -euo pipefail
bin_dir=$1
program="$bin_dir/tarsier-video-converter"
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed (tools/setup.sh installs it)" >&2
  exit 1
fi

for n in 1 2; do
  ffmpeg -v error -y -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" \
    -f lavfi -i "sine=frequency=440:duration=2" -shortest -c:v mpeg4 -c:a mp2 "$work/clip$n.avi"
done

# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=":$(head -n1 "$work/display")"

mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  TV_REPORT_READY=1 "$program" "$work/clip1.avi" "$work/clip2.avi" >"$work/out.log" 2>"$work/err.log" &
app_pid=$!

ready=""
for _ in $(seq 1 600); do
  if grep -q "thumbnails" "$work/out.log" 2>/dev/null; then ready=1; break; fi
  if ! kill -0 "$app_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
cat "$work/out.log"
if [ -z "$ready" ]; then
  echo "the window did not come up:" >&2
  cat "$work/err.log" >&2
  exit 1
fi
grep -q "window shown" "$work/out.log"
grep -q "thumbnails ready" "$work/out.log" || { echo "thumbnails were not loaded" >&2; exit 1; }

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
if [ "$status" -ne 0 ]; then
  echo "exit code $status" >&2
  cat "$work/err.log" >&2
  exit 1
fi
test -f "$work/home/.config/TarsierSoft/TarsierVideoConverter/desktop.xml" || {
  echo "the settings were not written at close" >&2
  exit 1
}
echo "closed cleanly"
