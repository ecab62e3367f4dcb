#!/bin/sh
# The same conversions through the ffmpeg command, for comparison with bench_pixel_conversions:
# 1920x1080 yuv420p frames to uyvy422 ('2vuy') and to argb on one thread, point sampling (no
# scaling). Prints the user CPU time per frame of each conversion: the run with the conversion less a
# run without it (reading the raw input and the null output cancel out).
set -eu
frames=${1:-200}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

ffmpeg -v error -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" -pix_fmt yuv420p \
    -f rawvideo "$work/in.yuv"

# Shortest user CPU time of three runs converting the frames to the given format (yuv420p: none).
best_utime() {
    best=""
    for _ in 1 2 3; do
        ffmpeg -hide_banner -nostats -benchmark -threads 1 -filter_threads 1 -f rawvideo -pix_fmt yuv420p \
            -video_size 1920x1080 -i "$work/in.yuv" -sws_flags neighbor -vf "format=$1" \
            -c:v rawvideo -f null - 2>"$work/log.txt"
        t=$(sed -n 's/.*utime=\([0-9.]*\)s.*/\1/p' "$work/log.txt")
        best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
    done
    echo "$best"
}

ref=$(best_utime yuv420p)
for target in uyvy422 argb; do
    conv=$(best_utime "$target")
    awk -v r="$ref" -v c="$conv" -v n="$frames" -v t="$target" \
        'BEGIN { printf "yuv420p -> %s: %.3f ms per frame (run %.3f s, without conversion %.3f s of CPU)\n", t, (c - r) * 1000 / n, c, r }'
done
