#!/usr/bin/env bash
# Fails when a text the program shows has no translation in a shipped catalogue: the texts are
# extracted afresh from the sources (every TranslateText and Tr call, and SkinText over a
# QStringLiteral) and each catalogue is compared with them.
# Usage: CheckCatalogues.sh <source folder> [--pot]   (--pot: rewrite data/po/default.pot instead)
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dirs=(core engine files formats main media Options tools views webvideo foundation)
(cd "$src" && find "${dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) | sort) > "$work/files"
# xgettext cannot see a literal inside QStringLiteral: those texts are listed as plain calls.
(cd "$src" && grep -rhoE 'SkinText\(QStringLiteral\("[^"]*"\)' "${dirs[@]}" --include='*.cpp' | sort -u |
   sed -E 's/SkinText\(QStringLiteral\(("[^"]*")\)/TranslateText(\1);/') > "$work/skintexts.cpp"
echo "$work/skintexts.cpp" >> "$work/files"
(cd "$src" && xgettext --from-code=UTF-8 -C --keyword=TranslateText --keyword=Tr --keyword=TranslateCount:1,2 --no-location --sort-output \
   --package-name="Tarsier Video Converter" -f "$work/files" -o "$work/texts.pot" 2>/dev/null)
if [ "${2:-}" = "--pot" ]; then
  sed 's/charset=CHARSET/charset=UTF-8/' "$work/texts.pot" > "$src/data/po/default.pot"
  exit 0
fi
fail=0
for po in "$src"/data/po/*.po; do
  if ! msgcmp "$po" "$work/texts.pot" 2>"$work/errors"; then
    echo "$(basename "$po") lacks translations:"
    grep -v "^msgcmp:\|not used" "$work/errors" | head -20
    fail=1
  fi
done
exit $fail
