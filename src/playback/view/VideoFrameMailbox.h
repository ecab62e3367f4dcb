// Where the player's threads leave frames for the video view: the newest frame, the buffering
// flag and a wake-up that the view sets while it exists. Callable from any thread, also after
// the view is gone (the player holds it, not the view).
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace pellix {

class AVMVideoMediaFrame;

class VideoFrameMailbox {
public:
    // A frame replaces the cached one; nil leaves it. The flag is stored either way.
    void requestedVideoFrame(const std::shared_ptr<AVMVideoMediaFrame>& frame, bool showBufferingGraphic);

    std::shared_ptr<AVMVideoMediaFrame> cachedVideoFrame() const;
    bool bufferingGraphicRequested() const;

    // Called after every delivery. An empty function detaches; it returns only once no wake-up
    // is running any more.
    void setWakeUp(std::function<void()> wakeUp);
    // Runs the wake-up now, if one is set.
    void wake();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<AVMVideoMediaFrame> cachedVideoFrame_;
    bool showBufferingGraphic_ = false;
    std::function<void()> wakeUp_;
};

} // namespace pellix
