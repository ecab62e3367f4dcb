// mpv playing a clip once through at a given window size in the same run as the player, for the
// figures beside the player's: frames shown per second, CPU and peak resident size (its output
// --vo=gpu --gpu-sw=yes with --ao=pulse, what works under Xvfb with the PulseAudio sink).
#pragma once

#include <filesystem>

namespace pellix::bench {

struct MpvFigures {
    bool played = false;    // mpv is installed and reached the end of the clip
    double shownFrames = 0; // frames shown between the first picture and the end
    double seconds = 0;     // from the first picture to the end
    double wallSeconds = 0; // the whole run, start-up included
    double cpuSeconds = 0;  // the whole run
    double peakResidentMiB = 0;
};

MpvFigures playWithMpv(const std::filesystem::path& clip, int width, int height);

} // namespace pellix::bench
