// mpv doing what the benchmark has the player do, in the same run, for the figures beside the
// player's: playing a clip through, starting one, loading it again and again, stepping back through
// it. Its
// output is --vo=gpu --gpu-sw=yes with --ao=pulse (what works under Xvfb with the PulseAudio
// sink) at the player's view size; a Lua script drives it and writes the figures.
#pragma once

#include <filesystem>
#include <vector>

namespace pellix::bench {

struct MpvRun {
    bool ran = false;            // mpv is installed and its script wrote its figures
    std::vector<double> figures; // what the script wrote
    double wallSeconds = 0;      // the whole run, start-up included
    double cpuSeconds = 0;       // the whole run
    double peakResidentMiB = 0;
};

struct MpvPlayFigures {
    double shownFrames = 0; // frames shown between the first picture and the end
    double seconds = 0;     // from the first picture to the end
};

struct MpvWindow {
    int width = 0;
    int height = 0;
};

// Plays the clip once through: figures {frames up to the last, frames dropped, seconds}.
MpvRun playWithMpv(const std::filesystem::path& clip, MpvWindow window);
MpvPlayFigures playFigures(const MpvRun& run);
// Loads the clip `loads` times, `gapSeconds` apart: for each load the milliseconds from the load
// command to its first picture and the peak resident MiB since the load before.
MpvRun reloadWithMpv(const std::filesystem::path& clip, MpvWindow window, int loads, double gapSeconds);
// Plays the clip from its first picture until frame `frames` shows: {milliseconds from the first
// picture to the next, frames dropped by then}.
MpvRun startWithMpv(const std::filesystem::path& clip, MpvWindow window, int frames);
// Pauses at `startSeconds` and steps back `steps` frames one after another: the milliseconds of
// each step until its picture is shown.
MpvRun stepBackWithMpv(const std::filesystem::path& clip, MpvWindow window, double startSeconds, int steps);

} // namespace pellix::bench
