#!/usr/bin/env bash
# Makes a "media zoo" in FOLDER: short files (about two seconds, 160x120) with the traits real
# videos have and plain generated test clips lack. Each file is named for its trait.
#
#   bash tests/zoo/make_zoo.sh FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: make_zoo.sh FOLDER" >&2; exit 2; }
out=$1
mkdir -p "$out"
cd "$out"
work=$(mktemp -d ./.zoo.XXXXXX)
trap 'rm -rf "$work"' EXIT

ff() { ffmpeg -hide_banner -nostdin -v error -y "$@"; }
pic() { echo "-f lavfi -i testsrc=size=160x120:rate=${2:-25}:duration=${1:-2}"; }
tone() { echo "-f lavfi -i sine=frequency=${3:-440}:sample_rate=${2:-48000}:duration=${1:-2}"; }
x264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)

# A phone clip: variable frame rate, frames missing at irregular steps.
ff $(pic 2 30) $(tone 2 48000) -vf "select='not(mod(n\,3))+lt(n\,20)+between(n\,40\,45)'" -fps_mode vfr \
    "${x264[@]}" -c:a aac vfr_phone.mp4
# Stored landscape, shown turned by its display matrix.
ff $(pic) $(tone) "${x264[@]}" -c:a aac "$work/upright.mp4"
ff -i "$work/upright.mp4" -c copy -metadata:s:v:0 rotate=90 rotated.mp4
# 10-bit HEVC marked BT.2020 / PQ (HDR10).
ff $(pic) $(tone) -c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 \
    -x265-params "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc" \
    -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -c:a aac hdr10_hevc.mp4
# Interlaced MPEG-2 in a transport stream, interlaced H.264 in Matroska.
ff $(pic) $(tone) -c:v mpeg2video -flags +ilme+ildct -top 1 -c:a mp2 interlaced_mpeg2.ts
ff $(pic) $(tone) -c:v libx264 -preset ultrafast -pix_fmt yuv420p -flags +ilme+ildct -x264-params tff=1 \
    -c:a ac3 interlaced_h264.mkv
# B-frames: the MP4 muxer writes an edit list for their delay.
ff $(pic) $(tone) -c:v libx264 -preset medium -bf 3 -pix_fmt yuv420p -c:a aac bframes_editlist.mp4
# A stream whose timestamps start at 10 s.
ff $(pic) $(tone) -c:v mpeg2video -c:a mp2 -output_ts_offset 10 late_start.ts
# Two sound tracks with languages, soft subtitles and chapters.
printf '1\n00:00:00,200 --> 00:00:01,500\nHello\n\n2\n00:00:01,600 --> 00:00:01,900\nBye\n' >"$work/subs.srt"
printf ';FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n' >"$work/chapters.txt"
ff $(pic) $(tone 2 48000 440) $(tone 2 44100 660) -i "$work/subs.srt" -i "$work/chapters.txt" \
    -map 0:v -map 1:a -map 2:a -map 3:s -map_metadata 4 -map_chapters 4 "${x264[@]}" -c:a libvorbis -c:s srt \
    -metadata:s:a:0 language=eng -metadata:s:a:1 language=fra -metadata:s:s:0 language=eng tracks_subs_chapters.mkv
# Cover art as an attached picture.
ff -f lavfi -i "color=c=red:size=64x64:duration=0.04" -frames:v 1 "$work/cover.png"
ff $(pic) $(tone) -i "$work/cover.png" -map 0:v -map 1:a -map 2:v "${x264[@]}" -c:a aac -c:v:1 png \
    -disposition:v:1 attached_pic cover_art.mp4
# A data stream (a time code track).
ff $(pic) $(tone) -c:v mpeg4 -c:a aac -timecode 01:00:00:00 data_stream.mov
# AAC that turns from stereo to mono halfway (two stream pieces one after the other).
ff $(pic 1) -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1" -ac 2 -c:v mpeg2video -c:a aac \
    "$work/stereo.ts"
ff $(pic 1) $(tone 1) -ac 1 -c:v mpeg2video -c:a aac -output_ts_offset 1.1 "$work/mono.ts"
cat "$work/stereo.ts" "$work/mono.ts" >aac_stereo_to_mono.ts
# Containers that give no bit rate.
ff $(pic) $(tone) -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 200k -c:a libopus no_bitrate.webm
ff $(pic) $(tone) "${x264[@]}" -c:a libvorbis no_bitrate.mkv
# Sound that broke the loudness normaliser: a silent track, silences, 5.1(side) AC-3, 7.1 at 96 kHz.
ff $(pic) -f lavfi -i "anullsrc=r=48000:cl=stereo" -t 2 "${x264[@]}" -c:a aac silent_track.mp4
ff $(pic) -f lavfi -i "aevalsrc=if(between(t\,0.5\,1.5)\,0\,0.5*sin(2*PI*440*t)):s=44100:d=2" "${x264[@]}" \
    -c:a libmp3lame silence_inside.mkv
ff $(pic) -f lavfi -i "sine=frequency=300:sample_rate=48000:duration=2" \
    -af "aformat=channel_layouts=5.1(side)" -c:v mpeg2video -c:a ac3 surround_side_ac3.mkv
ff $(pic) -f lavfi -i "sine=frequency=300:sample_rate=96000:duration=2" -af "aformat=channel_layouts=7.1" \
    "${x264[@]}" -c:a flac surround71_96k.mkv
