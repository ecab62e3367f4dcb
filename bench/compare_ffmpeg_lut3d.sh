#!/usr/bin/env bash
# A 33-point cube on 1920x1080 32-bit ARGB pictures two ways in the same run: through the cubic
# colour transformer (bench_color_transform, every processor) and through ffmpeg's lut3d filter
# with trilinear interpolation at the same thread count. Both get the same cube file and the same
# picture. ffmpeg's time per frame is the run with the filter less the same run without it (reading
# the raw input and the null output cancel out); best of three wall-clock runs each.
# Usage: bench/compare_ffmpeg_lut3d.sh [build-dir] [frames]   (defaults: build, 200)
set -euo pipefail

build_dir=${1:-build}
frames=${2:-200}
bench="$build_dir/bench/bench_color_transform"
[ -x "$bench" ] || { echo "missing $bench: build the benchmarks first" >&2; exit 1; }
threads=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The same look the benchmark makes when run alone; red changes fastest.
awk 'BEGIN {
  print "LUT_3D_SIZE 33"
  for (b = 0; b < 33; b++) for (g = 0; g < 33; g++) for (r = 0; r < 33; r++) {
    R = r / 32; G = g / 32; B = b / 32
    printf "%.6f %.6f %.6f\n", sqrt(R), 0.5 * (G * G + B), 1 - 0.8 * B + 0.1 * R
  }
}' > "$work/look.cube"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 1 -pix_fmt argb \
  -f rawvideo "$work/frame.argb"

# Shortest wall time, in seconds, of three runs over the looped frame, with the given filters.
best_rtime() {
  local best="" t
  for _ in 1 2 3; do
    ffmpeg -nostdin -hide_banner -nostats -benchmark -threads "$threads" -filter_threads "$threads" \
      -stream_loop $((frames - 1)) -f rawvideo -pix_fmt argb -video_size 1920x1080 -i "$work/frame.argb" \
      -vf "$1" -f null - 2>"$work/log.txt"
    t=$(sed -n 's/.*rtime=\([0-9.]*\)s.*/\1/p' "$work/log.txt")
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}

without=$(best_rtime "null")
with=$(best_rtime "lut3d=file=$work/look.cube:interp=trilinear")
theirs=$(awk -v w="$with" -v o="$without" -v n="$frames" 'BEGIN { printf "%.3f", (w - o) * 1000 / n }')

ours=$(PELLIX_BENCH_CUBE="$work/look.cube" PELLIX_BENCH_ARGB="$work/frame.argb" \
  "$bench" --benchmark_format=csv 2>/dev/null | tr -d '"' |
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "real_time") col = i; next } col { print $col; exit }')

printf 'threads: %s\n' "$threads"
printf 'cube 33 on 1920x1080 ARGB: transformer %.3f ms per frame, ffmpeg lut3d %s ms per frame (%s frames: %.2f s with, %.2f s without the filter)\n' \
  "$ours" "$theirs" "$frames" "$with" "$without"
awk -v a="$ours" -v b="$theirs" 'BEGIN { if (a > 0) printf "ffmpeg time / transformer time: %.2f\n", b / a }'
