#!/usr/bin/env bash
# Decodes a 1920x1080 H.264 clip and a 1920x1080 ProRes clip two ways in the same run: through the
# FFmpeg video reader into '2vuy' pictures (bench_ffmpeg_reader) and with `ffmpeg -f null` at the
# same decoder thread count, and prints both frame rates and their ratio; then the same into
# 960x540 8-bit ARGB (Lanczos, exact rounding, by the clip's colour tags) both ways.
# Usage: bench/compare_ffmpeg_decode.sh [build-dir]   (default: build)
set -euo pipefail

build_dir=${1:-build}
bench="$build_dir/bench/bench_ffmpeg_reader"
[ -x "$bench" ] || { echo "missing $bench: build the benchmarks first" >&2; exit 1; }
threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

h264="$work/h264-1080.mp4"
prores="$work/prores-1080.mov"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=10" \
  -c:v libx264 -preset fast -bf 2 -g 25 -pix_fmt yuv420p "$h264"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=8" \
  -c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le "$prores"

# ffmpeg's own decode rate: frames / the wall time of its decoding loop (-benchmark's rtime, which
# leaves out opening and probing the file, as the reader's figure leaves out configuring), best of three.
ffmpeg_fps() {
  local clip=$1 filter=${2:-} frames best="" t
  frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$clip")
  for _ in 1 2 3; do
    ffmpeg -nostdin -hide_banner -nostats -benchmark -threads "$threads" -i "$clip" -map 0:v ${filter:+-vf "$filter"} -f null - 2>"$work/log.txt"
    t=$(sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' "$work/log.txt")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  awk -v f="$frames" -v t="$best" 'BEGIN { printf "%.1f", f / t }'
}

reader_fps() {
  local filter=$1
  "$bench" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null | tr -d '"' |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "fps") col = i; next } col { print $col; exit }'
}

export PELLIX_BENCH_H264="$h264" PELLIX_BENCH_PRORES="$prores"
printf '%-15s %10s %12s %8s   (decoder threads: %s)\n' clip reader_fps ffmpeg_fps ratio "$threads"
half="scale=960:540:flags=lanczos+accurate_rnd+full_chroma_int:in_color_matrix=bt709,format=argb"
for pair in "H264:$h264" "ProRes:$prores"; do
  name=${pair%%:*}
  clip=${pair#*:}
  for output in 2vuy HalfARGB; do
    filter=""
    [ "$output" = HalfARGB ] && filter=$half
    ours=$(reader_fps "BM_Reader${name}To${output}")
    theirs=$(ffmpeg_fps "$clip" "$filter")
    ratio=$(echo "$ours / $theirs * 100" | bc -l)
    printf '%-15s %10.1f %12.1f %7.1f%%\n' "$name/$output" "$ours" "$theirs" "$ratio"
  done
done
