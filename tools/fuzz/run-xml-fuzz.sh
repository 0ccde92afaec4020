#!/usr/bin/env bash
# Builds the XML parser fuzz harness with libFuzzer and AddressSanitizer and runs it.
#   tools/fuzz/run-xml-fuzz.sh [seconds=180] [jobs=1]
# The binary, corpus and any crash files go to build-fuzz/xml/ under the repository root.
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_TO_RUN=${1:-180}
JOBS=${2:-1}
OUT=build-fuzz/xml
mkdir -p "$OUT/corpus" "$OUT/crashes"

CXXFLAGS="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I."
QT_FLAGS=$(pkg-config --cflags --libs Qt6Core)
clang++ $CXXFLAGS tools/fuzz/xml_fuzz.cpp foundation/xml/xXML.cpp foundation/xml/xXMLIni.cpp $QT_FLAGS -o "$OUT/xml_fuzz"

# Seeds: small documents in the forms the program reads and writes.
printf '<?xml version="1.0"?>\r\n<!-- created by Quarvel XML package -->\r\n  <Desktop hue="12" language="de" />\r\n' > "$OUT/corpus/seed-desktop.xml"
printf '<favorites><fav name="&amp;x"><properties a="1"><List><Item>a</Item></List></properties></fav></favorites>' > "$OUT/corpus/seed-fav.xml"
printf '<!DOCTYPE x [<!ENTITY e "v">]><r a=b c="d\r\ne"><![CDATA[x<y]]>t&#65;&#300;&nbsp;<b/>u<!-- c --></r></x>' > "$OUT/corpus/seed-mixed.xml"
find data -name '*.xml' -size -64k -exec cp {} "$OUT/corpus/" \; 2>/dev/null || true

PARALLEL=()
if [ "$JOBS" -gt 1 ]; then
  # Parallel workers write their logs to the current folder: run them inside the output folder.
  PARALLEL=(-jobs="$JOBS" -workers="$JOBS")
fi
cd "$OUT"
./xml_fuzz corpus -max_total_time="$SECONDS_TO_RUN" "${PARALLEL[@]}" \
    -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix=crashes/ -print_final_stats=1
