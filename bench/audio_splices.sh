#!/usr/bin/env bash
# Plays tones through the real player and through mpv on the same null sink, records the sink's
# monitor and counts the discontinuities in what was heard (bench/count_discontinuities.py):
# a stereo PCM clip (440 Hz left, 1 kHz right), a camera-like MXF of 8 mono PCM tracks (odd
# tracks 440 Hz, heard left; even ones 1 kHz, heard right) and the stereo clip again in the media
# window (LoadVideoFileAtURL); each on an idle machine and beside a CPU hog of two busy loops per
# core. Prints one line per run with the load average at its end.
# Usage: bench/audio_splices.sh [build-dir]   (SECONDS_PLAYED=60, LOADS="idle hog" by default)
set -euo pipefail

build_dir=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
if [ -z "${PELLIX_NULL_SINK_MONITOR:-}" ]; then
  exec "$root/scripts/with-services" "$0" "$@"
fi
player="$build_dir/src/app/pellix2-player"
parent="$build_dir/tools/pellix-parent/pellix-parent"
[ -x "$player" ] && [ -x "$parent" ] || { echo "missing $player or $parent: build first" >&2; exit 1; }
played=${SECONDS_PLAYED:-60}
length=$((played + 15))
work=$(mktemp -d)
hogs=()
stop_hog() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  hogs=()
}
trap 'stop_hog; rm -rf "$work"' EXIT

picture=(-f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$length")
ffmpeg -nostdin -v error -y "${picture[@]}" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$length" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=$length" \
  -filter_complex "[1:a][2:a]amerge=inputs=2,volume=4[a]" -map 0:v -map "[a]" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s24le "$work/stereo.mov"
mxf_inputs=() mxf_maps=()
for t in 1 2 3 4 5 6 7 8; do
  hz=$(( t % 2 ? 440 : 1000 ))
  mxf_inputs+=(-f lavfi -i "sine=frequency=$hz:sample_rate=48000:duration=$length")
  mxf_maps+=(-map "$t:a")
done
ffmpeg -nostdin -v error -y "${picture[@]}" "${mxf_inputs[@]}" -map 0:v "${mxf_maps[@]}" \
  -c:v mpeg2video -pix_fmt yuv422p -b:v 20M -c:a pcm_s24le "$work/tracks.mxf"
# Silence for the main window while the media window plays.
ffmpeg -nostdin -v error -y -f lavfi -i "color=black:size=320x180:rate=25:duration=$length" \
  -f lavfi -i "anullsrc=sample_rate=48000:channel_layout=stereo" -t "$length" -shortest \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le "$work/silent.mov"

name="audio bench"
bus_name="com.pellix.Pellix2.Registered.audio-20bench"

# Records the monitor for the time played, with $@ playing; prints the count.
record_while() {
  local recording="$work/recording.f32" pid
  # A process group of its own (job control on), so that the player the parent started ends
  # with it.
  set -m
  "$@" >"$work/run.log" 2>&1 &
  pid=$!
  set +m
  sleep 3 # the player starts and its clip plays
  timeout "$played" parec --device="$PELLIX_NULL_SINK_MONITOR" --format=float32le --rate=48000 \
    --channels=2 --raw >"$recording" || true
  kill -- -"$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -z "${KEEP_RECORDINGS:-}" ] || cp "$recording" "$KEEP_RECORDINGS/$(date +%s%N).f32"
  python3 "$here/count_discontinuities.py" "$recording" 48000 440 1000
}

play_clip() { "$parent" --player "$player" --name "$name" --no-metadata "$1"; }
# The media window opens paused: once its clip is loaded, its play key is pressed through the
# player's test controls.
play_in_media_window() {
  PELLIX_TEST_PROBE=1 "$parent" --player "$player" --name "$name" --no-metadata "$work/silent.mov" &
  local pid=$! object=(--session --dest "$bus_name" --object-path /com/pellix/Pellix2/Player)
  for _ in $(seq 1 100); do
    gdbus call "${object[@]}" --method com.pellix.Pellix2.Player.LoadVideoFileAtURL "$1" "@as []" \
      "@a{sv} {}" >/dev/null 2>&1 && break
    sleep 0.1
  done
  for _ in $(seq 1 100); do
    gdbus call "${object[@]}" --method com.pellix.Pellix2.Test.State 2>/dev/null |
      grep -q "'mediaLoaded': <true>" && break
    sleep 0.1
  done
  gdbus call "${object[@]}" --method com.pellix.Pellix2.Test.Perform mediaPlayPause 0.0 >/dev/null
  wait "$pid"
}
play_mpv() { mpv --no-config --really-quiet --vo=null --ao=pulse "$1"; }

run() {
  local load=$1 what=$2 who=$3 figures
  shift 3
  figures=$(record_while "$@")
  printf '%-5s %-14s %-7s %s load=%s\n' "$load" "$what" "$who" "$figures" "$(cut -d' ' -f1 /proc/loadavg)"
  [ -z "${VERBOSE:-}" ] || grep -i "buffer\|underrun\|audio" "$work/run.log" | head -5 >&2 || true
}

for load in ${LOADS:-idle hog}; do
  if [ "$load" = hog ]; then
    for _ in $(seq 1 $(( 2 * $(nproc) ))); do (while :; do :; done) & hogs+=($!); done
    sleep 5
  fi
  run "$load" stereo player play_clip "$work/stereo.mov"
  run "$load" stereo mpv play_mpv "$work/stereo.mov"
  run "$load" "8 mono tracks" player play_clip "$work/tracks.mxf"
  run "$load" "8 mono tracks" mpv play_mpv "$work/tracks.mxf"
  run "$load" "media window" player play_in_media_window "$work/stereo.mov"
  stop_hog
done
