// Told by the video frame player, on the display-link thread, that a pause for buffering may end:
// enough frames are buffered. The player stays paused until the delegate resumes it.
#pragma once

namespace pellix {

class AVPVideoBufferingDelegate {
public:
    virtual ~AVPVideoBufferingDelegate() = default;
    virtual void bufferingHasCompleted() = 0;
};

} // namespace pellix
