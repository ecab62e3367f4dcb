#!/usr/bin/env bash
# Decodes a 1920x1080 JPEG sequence and a 2048x1080 10-bit DPX sequence two ways in the same run:
# through the image-sequence reader into 32-bit ARGB frames (bench_image_sequence) and with
# `ffmpeg -i seq_%05d.jpg -f null -` at the same thread count, and prints both frame rates and
# their ratio. Usage: bench/compare_ffmpeg_image_sequence.sh [build-dir]   (default: build)
set -euo pipefail

build_dir=${1:-build}
bench="$build_dir/bench/bench_image_sequence"
[ -x "$bench" ] || { echo "missing $bench: build the benchmarks first" >&2; exit 1; }
threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/jpeg" "$work/SHOT"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=24" -frames:v 240 -q:v 3 \
  "$work/jpeg/seq_%05d.jpg"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=2048x1080:rate=24" -frames:v 120 -pix_fmt gbrp10le \
  "$work/SHOT/SHOT_%07d.dpx"

# ffmpeg's own decode rate: frames / the wall time of its decoding loop (-benchmark's rtime), best of three.
ffmpeg_fps() {
  local pattern=$1 frames=$2 best="" t
  for _ in 1 2 3; do
    ffmpeg -nostdin -hide_banner -nostats -benchmark -threads "$threads" -i "$pattern" -f null - 2>"$work/log.txt"
    t=$(sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' "$work/log.txt")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  awk -v f="$frames" -v t="$best" 'BEGIN { printf "%.1f", f / t }'
}

reader_fps() {
  "$bench" --benchmark_filter="$1" --benchmark_format=csv 2>/dev/null | tr -d '"' |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "fps") col = i; next } col { print $col; exit }'
}

export PELLIX_BENCH_JPEG_SEQUENCE="$work/jpeg" PELLIX_BENCH_DPX_SEQUENCE="$work/SHOT"
printf '%-6s %10s %12s %8s   (threads: %s)\n' kind reader_fps ffmpeg_fps ratio "$threads"
for row in "JPEG:BM_SequenceJpegToARGB:$work/jpeg/seq_%05d.jpg:240" \
           "DPX:BM_SequenceDpxToARGB:$work/SHOT/SHOT_%07d.dpx:120"; do
  IFS=: read -r name filter pattern frames <<<"$row"
  ours=$(reader_fps "$filter")
  theirs=$(ffmpeg_fps "$pattern" "$frames")
  ratio=$(echo "$ours / $theirs * 100" | bc -l)
  printf '%-6s %10.1f %12.1f %7.1f%%\n' "$name" "$ours" "$theirs" "$ratio"
done
