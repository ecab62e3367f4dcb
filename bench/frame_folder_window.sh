#!/usr/bin/env bash
# Plays a frame folder (CinemaDNG, ARRIRAW or a picture sequence) in the real player window and
# reports what a viewer sees: the frames shown and dropped while it plays (the frame player's own
# counts, read through the test probe), the buffering pauses after the first second ("Need to
# buffer" lines), and the player's peak resident memory. With --hog, two busy loops per core run
# beside it. Run under scripts/with-services:
#   scripts/with-services bench/frame_folder_window.sh [--hog] [--seconds N] FOLDER [parent options]
# It stops at the end of the clip or after N seconds of play (default 30).
# e.g. bench/frame_folder_window.sh /data/A001C002 --meta scaleFactor=0.5
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
PARENT="$BUILD/tools/pellix-parent/pellix-parent"
PLAYER="$BUILD/src/app/pellix2-player"
hog=0
seconds=30
while [ $# -gt 0 ]; do
  case $1 in
    --hog) hog=1; shift ;;
    --seconds) seconds=$2; shift 2 ;;
    *) break ;;
  esac
done
folder=$1
shift
name="FrameFolderBench$$"
bus="com.pellix.Pellix2.Registered.$name"
work=$(mktemp -d)
hogs=()
cleanup() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "${parent_pid:-}" ] && kill "$parent_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ $hog = 1 ]; then
  for _ in $(seq $(( $(nproc) * 2 ))); do (while :; do :; done) & hogs+=($!); done
fi

PELLIX_TEST_PROBE=1 "$PARENT" --player "$PLAYER" --name "$name" "$@" "$folder" >"$work/log.txt" 2>&1 &
parent_pid=$!

state() {
  gdbus call --session --dest "$bus" --object-path /com/pellix/Pellix2/Player \
    --method com.pellix.Pellix2.Test.State 2>/dev/null || true
}

# Waits for the first picture and for playback to start.
for _ in $(seq 600); do
  s=$(state)
  if grep -q "'paused': <false>" <<<"$s"; then break; fi
  sleep 0.05
done
player_pid=$(pgrep -n -P "$parent_pid" pellix2-player || true)
sleep 1
early_pauses=$(grep -c "Need to buffer" "$work/log.txt" || true)
value() { sed -n "s/.*'$1': <\(uint64 \)\{0,1\}\([0-9.e+-]*\)>.*/\2/p" <<<"$2"; }
began=$SECONDS
while [ $(( SECONDS - began )) -lt "$seconds" ]; do
  s=$(state)
  location=$(value frameLocation "$s")
  duration=$(value duration "$s")
  # The end of the clip ends the run.
  if grep -q "'paused': <true>" <<<"$s" &&
     awk -v l="${location:-0}" -v d="${duration:-0}" 'BEGIN { exit !(d > 0 && l >= d - 0.1) }'; then
    break
  fi
  sleep 0.5
done
s=$(state)
peak=$(awk '/VmHWM/ { print int($2 / 1024) }' "/proc/$player_pid/status" 2>/dev/null || echo "?")
pauses=$(grep -c "Need to buffer" "$work/log.txt" || true)
echo "shown $(value framesShownPlaying "$s"), dropped $(value framesSkippedPlaying "$s") while playing;" \
  "\"Need to buffer\" after the first second: $(( pauses - early_pauses )) (before: $early_pauses);" \
  "peak RSS ${peak} MiB; load $(cut -d' ' -f1 /proc/loadavg)"
