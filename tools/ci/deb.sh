#!/usr/bin/env bash
# The Debian package: built with CPack from the build that tools/test.sh made, unpacked into a
# scratch root (dpkg -x), checked for the installed files, and its installed program started
# under Xvfb by the window's real-display smoke test.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$root/build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pkg/*.deb)
echo "== $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Depends
dpkg -x "$deb" "$work/root"
app=usr/lib/tarsier-video-converter
fail=0
for f in usr/bin/tarsier-video-converter usr/bin/tarsier-convert \
  usr/share/applications/com.tarsiersoft.VideoConverter.desktop \
  usr/share/metainfo/com.tarsiersoft.VideoConverter.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/com.tarsiersoft.VideoConverter.svg \
  $app/XML/Video.xml $app/drv.mv $app/drv2.mv $app/help/en.html \
  $app/locale/languages.mo $app/locale/languagecodes.mo \
  $app/locale/de/LC_MESSAGES/default.mo $app/locale/ru/LC_MESSAGES/default.mo; do
  if [ ! -e "$work/root/$f" ]; then echo "missing in the package: /$f" >&2; fail=1; fi
done
[ $fail = 0 ]
"$work/root/usr/bin/tarsier-convert" --help >/dev/null
bash "$root/tests/main/window/RealDisplaySmoke.sh" "$work/root/usr/bin"
echo "== the installed program started and closed"
