// What analysing a file's streams found (decoder parameters and frame rates of each stream, the
// file's byte rate, span and start), kept beside a held clip so that its track readers need not
// analyse the file again.
#pragma once

#include "readers/ffmpeg/FFMResources.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace pellix {

class FFMAnalysedStreams {
public:
    // Leaves what the analysed context found for the next readers of the held clip; nothing when
    // the clip is not held.
    static void leaveFor(const std::filesystem::path& clip, const AVFormatContext& analysed);
    // Gives the stream of a newly opened context what the analysis found for the stream at the
    // same index with the same codec; false when nothing was left for the clip or it does not fit.
    static bool applyTo(const std::filesystem::path& clip, AVFormatContext& opened, unsigned index);

private:
    struct Stream {
        std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> parameters{nullptr, nullptr};
        AVRational realFrameRate{0, 1};
        AVRational averageFrameRate{0, 1};
    };
    std::vector<Stream> streams_;
    int64_t bitRate_ = 0;
    int64_t duration_ = AV_NOPTS_VALUE;
    int64_t startTime_ = AV_NOPTS_VALUE;
};

} // namespace pellix
