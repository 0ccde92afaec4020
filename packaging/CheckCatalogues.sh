#!/usr/bin/env bash
# Fails when a text the program shows has no translation in a shipped catalogue: the texts are
# extracted afresh from the sources (every TranslateText, TranslateCount and SourceText call, the option pages' Texted and Plain,
# TranslateText, SectionLabel and the option pages' captions over a QStringLiteral) and from the
# description document (the names of file types, formats and devices, by DescriptionTexts.its),
# and each catalogue is compared with them.
# Usage: CheckCatalogues.sh <source folder> [--pot]   (--pot: rewrite data/po/default.pot instead)
set -euo pipefail
src=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dirs=(core engine files formats main media Options tools views webvideo foundation runner player videostore project skin)
(cd "$src" && find "${dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) | sort) > "$work/files"
# xgettext cannot see a literal inside QStringLiteral: those texts are listed as plain calls.
(cd "$src" && grep -rhoE '(TranslateText|SectionLabel|TOptionsFrame)\(QStringLiteral\("[^"]*"\)' "${dirs[@]}" --include='*.cpp' |
   sort -u | sed -E 's/^[A-Za-z]+\(QStringLiteral\(("[^"]*")\)/TranslateText(\1);/') > "$work/skintexts.cpp"
echo "$work/skintexts.cpp" >> "$work/files"
(cd "$src" && xgettext --from-code=UTF-8 -C --keyword=TranslateText --keyword=Tr --keyword=TranslateCount:1,2 \
   --keyword=SourceText --keyword=Texted:2 --keyword=Plain:2 --no-location --package-name="Tarsier Video Converter" -f "$work/files" \
   -o "$work/code.pot" 2>/dev/null)
(cd "$src" && xgettext --its="$here/DescriptionTexts.its" --no-location --package-name="Tarsier Video Converter" \
   data/XML/*.xml -o "$work/data.pot" 2>/dev/null)
msgcat --use-first --sort-output --no-location "$work/code.pot" "$work/data.pot" -o "$work/texts.pot"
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
