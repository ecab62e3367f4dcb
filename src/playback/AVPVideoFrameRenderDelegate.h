// What a video player tells the surface that shows its frames (the OpenGL view): the frame to
// show now and whether the buffering graphic is to be on. Called on the player's threads (the
// display-link thread or the player's "frame queue"); the receiver returns at once and hops to
// its own queue.
#pragma once

#include <memory>

namespace pellix {

class AVMVideoMediaFrame;

class AVPVideoFrameRenderDelegate {
public:
    virtual ~AVPVideoFrameRenderDelegate() = default;
    // frame may be null (nothing shown yet).
    virtual void requestedVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame,
                                     bool showBufferingGraphic) = 0;
};

} // namespace pellix
