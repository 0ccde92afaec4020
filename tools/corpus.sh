#!/usr/bin/env bash
# Converts every file of a folder of real videos to each target with the built tarsier-convert,
# several runs at a time, and checks each output by decoding it: no error line, its duration within
# 2 % or 0.5 s of the source's, no NaN or infinite sound sample.
#
#   bash tools/corpus.sh FOLDER TARGET...
#
# One row per file and target: "converted", "refused" with the converter's first line, or
# "FAILED" with what went wrong; then a summary line. A file is handled when it converts and its
# output checks out, or when ffmpeg itself cannot decode the source and the converter refused it
# with a line naming the cause. The exit status is 1 when any file is not handled.
# TARSIER_CONVERT names another converter program; CORPUS_TIMEOUT the seconds one conversion may
# take (default 300); CORPUS_JOBS how many run at once.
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

# The play time of a file in seconds: the longest span of its picture and sound packets' timestamps
# (read, not decoded), packets an edit list discards left out; empty when none has one. A
# container's own duration can be far off (fragmented MP4 claiming days, an empty edit before a
# late first frame).
duration() {
    ffprobe -v error -show_entries packet=codec_type,stream_index,pts_time,duration_time,flags -of csv=p=0 "$1" \
        2>/dev/null | awk -F, '
        ($1 == "video" || $1 == "audio") && $3 ~ /^-?[0-9.]+$/ && $5 !~ /D/ {
            k = $2; if (!(k in lo) || $3 < lo[k]) lo[k] = $3
            e = $3 + ($4 ~ /^[0-9.]+$/ ? $4 : 0); if (!(k in hi) || e > hi[k]) hi[k] = e
        }
        END { for (k in lo) if (hi[k] - lo[k] > best) best = hi[k] - lo[k]; if (best > 0) printf "%.3f\n", best }'
}

# The first timestamp the picture packets of a file hold twice; empty when none.
repeated_timestamp() {
    ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 "$1" 2>/dev/null |
        grep -E '^-?[0-9]+$' | sort -n | uniq -d | head -n1
}

# The last "out_time_us" of ffmpeg's -progress report on stdin, in seconds; empty when none.
seconds_of_progress() {
    awk -F= '$1 == "out_time_us" && $2 ~ /^[0-9]+$/ { us = $2 } END { if (us != "") printf "%.3f\n", us / 1e6 }'
}

# Whether ffmpeg decodes a file: no error line, and some frames or sound come out of it.
decodes() {
    local log
    log=$(ffmpeg -hide_banner -nostdin -v error -nostats -i "$1" -map 0:v? -map 0:a? -f null - -progress pipe:1 2>&1 |
        grep -v 'non monotonically increasing dts to muxer')
    # Anything but the report's key=value lines is an error.
    grep -v -E '^[a-z0-9_]+=' <<<"$log" | grep -q . && return 1
    grep -qE '^(frame|out_time_us)=[1-9]' <<<"$log"
}

# Checks an output against its source; prints what is wrong, nothing when it checks out.
check_output() {
    local source=$1 out=$2 audio src_d out_d report
    if [ ! -s "$out" ]; then
        echo "no output file"
        return
    fi
    audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=index -of csv=p=0 "$out" 2>/dev/null)
    local args=(-hide_banner -nostdin -nostats -loglevel level+info -i "$out" -map 0:v? -map 0:a:0?)
    [ -n "$audio" ] && args+=(-af astats=measure_perchannel=none)
    # The decoder's words go to a file, the progress report (the decoded play time) to stdout.
    report=$(ffmpeg "${args[@]}" -f null - -progress pipe:1 2>"$scratch/decode.log")
    local errors
    # ffmpeg counts the decoded frames in steps of the stream's guessed frame rate, so the frames of
    # a variable rate, or a picture that starts half a frame after the sound (AAC's priming in
    # Matroska), fall on one step and its null output calls them repeated; the file's own
    # timestamps are read instead.
    errors=$(tr '\r' '\n' <"$scratch/decode.log" | grep -E '\[(error|fatal|panic)\]' |
        grep -v -E '^\[null @ [^]]*\] \[error\] Application provided invalid, non monotonically increasing dts' | head -n1)
    if [ -n "$errors" ]; then
        echo "decoding the output: ${errors#*] }"
        return
    fi
    # A timestamp the picture repeats, unless the source's picture repeats its own.
    local repeated
    repeated=$(repeated_timestamp "$out")
    if [ -n "$repeated" ] && [ -z "$(repeated_timestamp "$source")" ]; then
        echo "the picture repeats the timestamp ${repeated}"
        return
    fi
    if grep -E 'Number of (NaNs|Infs): [1-9]' "$scratch/decode.log" | grep -q .; then
        echo "the sound holds NaN or infinite samples"
        return
    fi
    src_d=$(duration "$source")
    out_d=$(seconds_of_progress <<<"$report")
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

# One run: converts FILE to TARGET in the folder WORK and prints its row, prefixed with its
# outcome (converted, refused, FAILED).
one_run() {
    local file=$1 target=$2 work=$3 name out code result problem reason
    name=$(basename "$file")
    scratch=$work
    # Every output is checked: one larger than its source is kept rather than left out.
    out=$(timeout "$limit" "$tool" --to "$target" --set NeverBigger=false --output "$work" --exists overwrite \
        -- "$file" 2>&1)
    code=$?
    result=$(grep -m1 '^converted: ' <<<"$out")
    result=${result#converted: }
    if [ $code -eq 0 ] && [ -n "$result" ]; then
        problem=$(check_output "$file" "$result")
        if [ -z "$problem" ]; then
            printf '%-10s %-8s %s\n' converted "$target" "$name"
            return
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
            printf '%-10s %-8s %s -- %s\n' refused "$target" "$name" "$reason"
            return
        fi
        problem="not converted: ${reason:-exit code $code}"
    fi
    printf '%-10s %-8s %s -- %s\n' FAILED "$target" "$name" "$problem"
}

# The runs go CORPUS_JOBS at a time (default: the number of processors), each in a folder of its
# own; the rows come out in the order of the files and targets.
jobs=${CORPUS_JOBS:-$(nproc)}
[[ $jobs =~ ^[1-9][0-9]*$ ]] || jobs=1
files=0 runs=0
for file in "$folder"/*; do
    [ -f "$file" ] || continue
    files=$((files + 1))
    for target in "$@"; do
        runs=$((runs + 1))
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n
        done
        mkdir -p "$scratch/run$runs"
        (one_run "$file" "$target" "$scratch/run$runs" >"$scratch/row$runs"; rm -rf "$scratch/run$runs") &
    done
done
wait

converted=0 refused=0 failed=0
failures=()
for ((i = 1; i <= runs; i++)); do
    row=$(cat "$scratch/row$i")
    echo "$row"
    case $row in
    converted*) converted=$((converted + 1)) ;;
    refused*) refused=$((refused + 1)) ;;
    *)
        failed=$((failed + 1))
        read -r _ target name <<<"${row%% -- *}"
        failures+=("$name ($target)")
        ;;
    esac
done

took=$(($(date +%s) - start))
echo "corpus: $files files x $# targets = $runs runs: $converted converted, $refused refused, $failed failed; took ${took} s"
if [ $failed -gt 0 ]; then
    printf 'not handled: %s\n' "${failures[@]}"
    exit 1
fi
exit 0
