// What a video player tells whoever displays the time: the number of the frame shown (counted
// from the clip's first frame) and the frame-rate code playback runs at. Called on the thread
// that shows the frame; the receiver moves its work to its own queue.
#pragma once

#include "media/time/AVMVideoFrameRate.h"

#include <cstdint>

namespace pellix {

class AVPVideoTimecodeDelegate {
public:
    virtual ~AVPVideoTimecodeDelegate() = default;
    virtual void asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                                    AVMVideoFrameRate playbackRate) = 0;
};

} // namespace pellix
