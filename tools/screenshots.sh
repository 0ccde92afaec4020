#!/usr/bin/env bash
# Starts the window program under Xvfb with a few generated clips, walks the three steps and
# writes a picture of each into build/screenshots/ (step-1-add-file.png, step-2-edit.png,
# step-2-edit-device.png, step-3-convert.png, step-3-converting.png while the files convert,
# step-3-complete.png with the completion dialog, about.png with the About dialog), then the same
# steps and the About dialog in each other language (de-*.png, es-*.png, fr-*.png, pt_BR-*.png,
# ru-*.png, without the conversion run). Builds first.
# Extra arguments: the scale factor (default 1), e.g. 2 for pictures at twice the pixel density.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
scale=${1:-1}
bash "$root/tools/build.sh" >/dev/null
out="$root/build/screenshots"
mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

make_clip() { # name, size, pattern, seconds, with audio (1/0)
  local audio=()
  if [ "$5" = 1 ]; then audio=(-f lavfi -i "sine=frequency=330:duration=$4" -c:a mp2); fi
  ffmpeg -v error -y -f lavfi -i "$3=size=$2:rate=25:duration=$4" "${audio[@]}" -shortest -c:v mpeg4 -q:v 4 "$work/$1"
}
make_clip "Holiday at the lake, first evening.avi" 640x360 testsrc 12 1
make_clip "Birthday party.mp4" 480x360 smptebars 95 1
make_clip "Garden timelapse 2024 with a name long enough to be cut off at the end.avi" 320x240 testsrc2 4 0
make_clip "Concert.avi" 640x480 rgbtestsrc 7 1

width=$((1024 * scale)); height=$((768 * scale))
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done

mkdir -p "$work/home"
# Two favorites, so that the "Edit" step shows its favorite buttons.
favorites="$work/home/.config/TarsierSoft/TarsierVideoConverter"
mkdir -p "$favorites"
cat >"$favorites/favorites.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<favorites>
  <favorite name="Small phone">
    <properties VideoBitrate="600" FrameRate="25"/>
  </favorite>
  <favorite name="Archive copy">
    <properties VideoEncodeQuality="veqVeryHigh" Deinterlace="True"/>
  </favorite>
</favorites>
XML
# Each other language gets a home of its own: the first run stores its language when it closes.
for lang in de es fr pt_BR ru; do cp -a "$work/home" "$work/home-$lang"; done
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DISPLAY=":$(head -n1 "$work/display")" \
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" TV_SCREENSHOT_DIR="$out" \
  "$root/build/bin/tarsier-video-converter" "$work"/*.avi "$work"/*.mp4
for locale in de_DE es_ES fr_FR pt_BR ru_RU; do
  lang=${locale%_[A-Z][A-Z]}
  [ "$locale" = pt_BR ] && lang=pt_BR
  HOME="$work/home-$lang" XDG_CONFIG_HOME="$work/home-$lang/.config" DISPLAY=":$(head -n1 "$work/display")" \
    LANG="$locale.UTF-8" LC_ALL="$locale.UTF-8" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
    TV_SCREENSHOT_DIR="$out" TV_SCREENSHOT_PREFIX="$lang-" TV_SCREENSHOT_RUN=0 \
    "$root/build/bin/tarsier-video-converter" "$work"/*.avi "$work"/*.mp4
done
ls -1 "$out"/*.png
