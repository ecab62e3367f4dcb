// The frame-rate rule of raw frame folders: a clip rate in frames per second
// becomes the composition's time base and the video track's rate; frames travel stamped with
// their index.
#pragma once

#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "media/time/AVMTimeRange.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pellix {

class AVMMutableComposition;

class RawVolumeTiming {
public:
    // Unknown rates play at 25. A non-whole rate rounds to r with seconds 1001 (NTSC style).
    static AVMSecondsPerClockTicks timeBaseForRate(std::optional<float> framesPerSecond);
    static AVMFramesPerSeconds naturalRateForRate(std::optional<float> framesPerSecond);
    // A composition of frameCount frames at the rate with one video track; null for no frames.
    static std::shared_ptr<AVMMutableComposition> compositionForRate(std::optional<float> framesPerSecond,
                                                                     uint64_t frameCount);
    // The code's frames per second, NTSC codes at their 1000/1001 rate; nothing for 0 or an
    // invalid code.
    static std::optional<float> framesPerSecondOfCode(uint32_t videoFrameRate);
    // Frame i: start i, duration 1 in {realSeconds, frames} of the global rate.
    static AVMTimeRange frameTimeRange(uint64_t index);
};

} // namespace pellix
