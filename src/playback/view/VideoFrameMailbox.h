// Where the player's threads leave frames for the video view: the newest frame, the buffering
// flag and a wake-up that the view sets while it exists. The view shares it with the players
// that hold it (weakly) as their render delegate; callable from any thread, also after the view
// has detached its wake-up and gone.
#pragma once

#include "playback/AVPVideoFrameRenderDelegate.h"

#include <functional>
#include <memory>
#include <mutex>

namespace pellix {

class VideoFrameMailbox : public AVPVideoFrameRenderDelegate {
public:
    // A frame replaces the cached one; nil leaves it. The flag is stored either way.
    void requestedVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame, bool showBufferingGraphic) override;

    // A frame replaces the cached one; nil leaves it. The flag is not touched.
    void placeVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame);

    std::shared_ptr<AVMVideoMediaFrame> cachedVideoFrame() const;
    bool bufferingGraphicRequested() const;

    // Called after every delivery. An empty function detaches; it returns only once no wake-up
    // is running any more.
    void setWakeUp(std::function<void()> wakeUp);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<AVMVideoMediaFrame> cachedVideoFrame_;
    bool showBufferingGraphic_ = false;
    std::function<void()> wakeUp_;
};

} // namespace pellix
