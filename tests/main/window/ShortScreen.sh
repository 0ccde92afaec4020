#!/usr/bin/env bash
# Starts the window program on a 1024 x 600 X screen (a netbook, a scaled laptop) and expects the
# whole window, its caption bar first, inside the screen: the program scales itself to fit and
# places the window inside the usable area.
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

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=":$(head -n1 "$work/display")"

mkdir -p "$work/home"
env -u QT_SCALE_FACTOR -u QT_SCREEN_SCALE_FACTORS HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  DISPLAY="$display" QT_QPA_PLATFORM=xcb TV_REPORT_READY=1 "$program" >"$work/out.log" 2>"$work/err.log" &
app_pid=$!
for _ in $(seq 1 300); do
  if grep -q "window shown" "$work/out.log" 2>/dev/null; then break; fi
  if ! kill -0 "$app_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
grep -q "window shown" "$work/out.log" || { echo "the window did not come up:" >&2; cat "$work/err.log" >&2; exit 1; }

info=$(DISPLAY="$display" xwininfo -name "Tarsier Video Converter")
x=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$info")
y=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$info")
w=$(awk '/Width:/ {print $NF}' <<<"$info")
h=$(awk '/Height:/ {print $NF}' <<<"$info")
echo "window at $x,$y size ${w}x$h on 1024x600"
if [ "$y" -lt 0 ] || [ "$x" -lt 0 ] || [ $((y + h)) -gt 600 ] || [ $((x + w)) -gt 1024 ]; then
  echo "the window is not inside the screen" >&2
  exit 1
fi
# Scaled, not cut: the window keeps its proportions (800 x 674).
if [ $((w * 674 - h * 800)) -gt $((800 * 2)) ] || [ $((h * 800 - w * 674)) -gt $((800 * 2)) ]; then
  echo "the window lost its proportions" >&2
  exit 1
fi
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
