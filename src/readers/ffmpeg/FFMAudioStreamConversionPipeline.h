// What an FFmpeg audio stream holds and what the reader turns it into: the stream's codec,
// sample format, word and channel layout, then the conversion applied and the word it yields.
#pragma once

#include "media/audio/AVMAudioDescriptions.h"

#include <cstdint>

namespace pellix {

struct FFMAudioStreamBasicDescription {
    int32_t ffmpegCodecId = 0;
    int32_t ffmpegSampleFormat = 0;
    AVMAudioWordBasicDescription streamWordDescription;
    AVMAudioChannelDescription channelDescription;
};

struct FFMAudioStreamConversionPipeline {
    FFMAudioStreamBasicDescription ffmpegInputStreamDescription;
    AVMAudioConversionDescription audioConversionDescription;
};

} // namespace pellix
