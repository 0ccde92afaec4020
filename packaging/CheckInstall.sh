#!/usr/bin/env bash
# Installs the build in <build> into a scratch root and checks what a desktop expects of it:
# the program folder with everything the program finds beside itself, the links on PATH, the
# desktop entry, the icons and the AppStream metainfo. Usage: CheckInstall.sh <build> <app id>
set -euo pipefail
build=$1
id=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
app=$usr/lib/tarsier-video-converter
fail=0
need() {
  if [ ! -e "$1" ]; then
    echo "missing: ${1#"$root"}"
    fail=1
  fi
}
for f in tarsier-video-converter tarsier-convert tarsier-thumbnail drv.mv drv2.mv XML/Video.xml help/en.html \
  locale/de/LC_MESSAGES/default.mo locale/pt_BR/LC_MESSAGES/default.mo locale/languages.mo locale/languagecodes.mo; do
  need "$app/$f"
done
for f in tarsier-video-converter tarsier-convert drv.mv drv2.mv tarsier-thumbnail; do
  if [ -e "$app/$f" ] && [ ! -x "$app/$f" ]; then
    echo "not executable: $f"
    fail=1
  fi
done
for f in tarsier-video-converter tarsier-convert; do
  if [ "$(readlink -f "$usr/bin/$f")" != "$(readlink -f "$app/$f")" ]; then
    echo "bin/$f does not lead to the program folder"
    fail=1
  fi
done
need "$usr/share/applications/$id.desktop"
need "$usr/share/metainfo/$id.metainfo.xml"
need "$usr/share/icons/hicolor/scalable/apps/$id.svg"
for size in 16 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  need "$png"
  # The PNG header holds the width and height as 32-bit big-endian numbers at bytes 16 and 20.
  if [ -e "$png" ]; then
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
    if [ "$dims" != "${size}x${size}" ]; then
      echo "$size icon is $dims"
      fail=1
    fi
  fi
done
desktop-file-validate "$usr/share/applications/$id.desktop" || fail=1
grep -q '^Exec=tarsier-video-converter %F$' "$usr/share/applications/$id.desktop" || { echo "Exec takes no files"; fail=1; }
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" || fail=1
# The installed converter runs through its link and finds its folder.
"$usr/bin/tarsier-convert" --help >/dev/null || { echo "installed tarsier-convert does not start"; fail=1; }
exit $fail
