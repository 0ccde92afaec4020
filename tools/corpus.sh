#!/usr/bin/env bash
# Converts every file of a folder of real videos to each target with the built tarsier-convert,
# one file at a time, and checks each output by decoding it: no error line, its duration within
# 2 % or 0.5 s of the source's, no NaN or infinite sound sample.
#
#   bash tools/corpus.sh FOLDER TARGET...
#
# One row per file and target: "converted", "refused" with the converter's first line, or
# "FAILED" with what went wrong; then a summary line. A file is handled when it converts and its
# output checks out, or when ffmpeg itself cannot decode the source and the converter refused it
# with a line naming the cause. The exit status is 1 when any file is not handled.
# TARSIER_CONVERT names another converter program; CORPUS_TIMEOUT the seconds one conversion may
# take (default 300).
set -uo pipefail

if [ $# -lt 2 ] || [ ! -d "$1" ]; then
    echo "usage: bash tools/corpus.sh FOLDER TARGET..." >&2
    exit 2
fi
folder=$1
shift
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${TARSIER_CONVERT:-$root/build/bin/tarsier-convert}
limit=${CORPUS_TIMEOUT:-300}
if [ ! -x "$tool" ]; then
    echo "corpus: no converter at $tool (build first)" >&2
    exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
start=$(date +%s)

# The duration of a file in seconds from its container, else its longest stream; empty if none.
duration() {
    local d
    d=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$1" 2>/dev/null | head -n1)
    if [[ ! $d =~ ^[0-9.]+$ ]]; then
        d=$(ffprobe -v error -show_entries stream=duration -of default=nw=1:nk=1 "$1" 2>/dev/null |
            grep -E '^[0-9.]+$' | sort -g | tail -n1)
    fi
    echo "$d"
}

# Whether ffmpeg decodes every stream of a file without an error line.
decodes() {
    local errors
    errors=$(ffmpeg -hide_banner -nostdin -v error -i "$1" -map 0:v? -map 0:a? -f null - 2>&1 | head -n1)
    [ -z "$errors" ]
}

# Checks an output against its source; prints what is wrong, nothing when it checks out.
check_output() {
    local source=$1 out=$2 log audio src_d out_d
    if [ ! -s "$out" ]; then
        echo "no output file"
        return
    fi
    audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=index -of csv=p=0 "$out" 2>/dev/null)
    local args=(-hide_banner -nostdin -loglevel level+info -i "$out" -map 0:v? -map 0:a:0?)
    [ -n "$audio" ] && args+=(-af astats=measure_perchannel=none)
    log=$(ffmpeg "${args[@]}" -f null - 2>&1)
    local errors
    errors=$(grep -E '\[(error|fatal|panic)\]' <<<"$log" | head -n1)
    if [ -n "$errors" ]; then
        echo "decoding the output: ${errors#*] }"
        return
    fi
    if grep -E 'Number of (NaNs|Infs): [1-9]' <<<"$log" | grep -q .; then
        echo "the sound holds NaN or infinite samples"
        return
    fi
    src_d=$(duration "$source")
    out_d=$(duration "$out")
    if [[ $src_d =~ ^[0-9.]+$ ]]; then
        if [[ ! $out_d =~ ^[0-9.]+$ ]]; then
            echo "the output has no duration (source: ${src_d} s)"
            return
        fi
        if ! awk -v s="$src_d" -v o="$out_d" 'BEGIN { d = s - o; if (d < 0) d = -d; t = s * 0.02; if (t < 0.5) t = 0.5; exit !(d <= t) }'; then
            echo "duration ${out_d} s, source ${src_d} s"
            return
        fi
    fi
}

files=0 runs=0 converted=0 refused=0 failed=0
failures=()
for file in "$folder"/*; do
    [ -f "$file" ] || continue
    files=$((files + 1))
    name=$(basename "$file")
    for target in "$@"; do
        runs=$((runs + 1))
        rm -rf "${scratch:?}"/*
        out=$(timeout "$limit" "$tool" --to "$target" --output "$scratch" --exists overwrite -- "$file" 2>&1)
        code=$?
        result=$(grep -m1 '^converted: ' <<<"$out")
        result=${result#converted: }
        if [ $code -eq 0 ] && [ -n "$result" ]; then
            problem=$(check_output "$file" "$result")
            if [ -z "$problem" ]; then
                converted=$((converted + 1))
                printf '%-10s %-8s %s\n' converted "$target" "$name"
                continue
            fi
        elif [ $code -eq 124 ]; then
            problem="no end after ${limit} s"
        else
            # The converter's reason: the first line of its error, without the file's name.
            reason=$(grep -m1 '^error: ' <<<"$out")
            reason=${reason#error: }
            reason=${reason#"$file": }
            [ -z "$reason" ] && reason=$(grep -v -E '^(converting|progress):' <<<"$out" | head -n1)
            # A reason naming the cause, for a source ffmpeg cannot decode, is a refusal.
            if [ -n "$reason" ] && ! grep -qiE 'encoder failed|exit code' <<<"$reason" && ! decodes "$file"; then
                refused=$((refused + 1))
                printf '%-10s %-8s %s -- %s\n' refused "$target" "$name" "$reason"
                continue
            fi
            problem="not converted: ${reason:-exit code $code}"
        fi
        failed=$((failed + 1))
        failures+=("$name ($target)")
        printf '%-10s %-8s %s -- %s\n' FAILED "$target" "$name" "$problem"
    done
done

took=$(($(date +%s) - start))
echo "corpus: $files files x $# targets = $runs runs: $converted converted, $refused refused, $failed failed; took ${took} s"
if [ $failed -gt 0 ]; then
    printf 'not handled: %s\n' "${failures[@]}"
    exit 1
fi
exit 0
