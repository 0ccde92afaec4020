#!/usr/bin/env bash
# Fails when a text the program shows has no translation in a shipped catalogue: the texts are
# extracted afresh from the sources (every TranslateText and Tr call) and each catalogue is
# compared with them. Usage: CheckCatalogues.sh <source folder>
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$src" && find core engine files formats main media Options tools views webvideo foundation \
   -name '*.cpp' -o -name '*.h' | sort) > "$work/files"
(cd "$src" && xgettext --from-code=UTF-8 -C --keyword=TranslateText --keyword=Tr --no-location \
   -f "$work/files" -o "$work/texts.pot" 2>/dev/null)
fail=0
for po in "$src"/data/po/*.po; do
  if ! msgcmp "$po" "$work/texts.pot" 2>"$work/errors"; then
    echo "$(basename "$po") lacks translations:"
    grep -v "^msgcmp:\|not used" "$work/errors" | head -20
    fail=1
  fi
done
exit $fail
