#!/usr/bin/env python3
"""Counts the discontinuities in a recording of steady tones: raw 32-bit float samples, channels
interleaved, one known frequency per channel. A pure tone obeys x[n] = 2cos(w)x[n-1] - x[n-2]; a
sample off that prediction by more than 2 % of the tone's amplitude, with the tone sounding on
both sides of it, is a splice (samples left out, repeated or moved); a stretch of silence inside
the tone is a gap. Splices and gaps within 10 ms of each other count once. Prints one line:
"discontinuities=N seconds=S per_minute=P" (S: seconds of tone heard); with VERBOSE set, each
discontinuity on standard error.
Usage: count_discontinuities.py RECORDING.f32 RATE HZ_CHANNEL_1 [HZ_CHANNEL_2 ...]"""
import array
import math
import os
import sys


def channel_events(x, rate, hz):
    n = len(x)
    if n < 3:
        return [], 0
    spread = sorted(abs(v) for v in x[::7])
    amplitude = spread[int(len(spread) * 0.999)]
    if amplitude < 1e-3:
        return [], 0
    k = 2.0 * math.cos(2.0 * math.pi * hz / rate)
    limit = 0.02 * amplitude
    quiet = 0.002 * amplitude
    # The tone sounds from the first sample above half its amplitude to the last: the player's
    # start and stop are no discontinuities, anything between them is.
    first = next((i for i in range(n) if abs(x[i]) > 0.5 * amplitude), n)
    last = next((i for i in range(n - 1, -1, -1) if abs(x[i]) > 0.5 * amplitude), 0)
    margin = rate // 1000
    events = []
    run = 0
    for i in range(max(2, first + margin), last - margin):
        if abs(x[i]) < quiet:
            run += 1
            continue
        if run >= 16:
            events.append((i - run, f"gap of {run}"))
        run = 0
        if abs(x[i] - (k * x[i - 1] - x[i - 2])) > limit:
            events.append((i, "splice"))
    sounding = max(0, last - first)
    return events, sounding


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    verbose = bool(os.environ.get("VERBOSE"))
    rate = int(sys.argv[2])
    tones = [float(v) for v in sys.argv[3:]]
    data = array.array("f")
    with open(sys.argv[1], "rb") as f:
        data.frombytes(f.read())
    channels = len(tones)
    all_events = []
    seconds = 0.0
    for c, hz in enumerate(tones):
        events, sounding = channel_events(data[c::channels], rate, hz)
        all_events += [(at, c, kind) for at, kind in events]
        seconds = max(seconds, sounding / rate)
    all_events.sort()
    merged = 0
    last = None
    for at, channel, kind in all_events:
        if last is None or at - last > rate // 100:
            merged += 1
            if verbose:
                print(f"  {at / rate:9.4f} s channel {channel + 1}: {kind}", file=sys.stderr)
        last = at
    per_minute = merged * 60.0 / seconds if seconds > 0 else 0.0
    print(f"discontinuities={merged} seconds={seconds:.1f} per_minute={per_minute:.1f}")


if __name__ == "__main__":
    main()
