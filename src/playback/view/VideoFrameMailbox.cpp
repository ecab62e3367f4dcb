/*
 * Holds the latest frame and the buffering flag under one mutex, so a delivery replaces a frame
 * that nobody has read yet.
 */
#include "playback/view/VideoFrameMailbox.h"

#include "media/model/AVMVideoMediaFrame.h"

namespace pellix {

void VideoFrameMailbox::requestedVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame,
                                            bool showBufferingGraphic)
{
    std::lock_guard lock(mutex_);
    if (frame) {
        cachedVideoFrame_ = std::move(frame);
    }
    showBufferingGraphic_ = showBufferingGraphic;
    // Runs with the mutex held, which is what makes setWakeUp() wait for a call in progress. The
    // wake-up must not call this mailbox: the mutex is not recursive.
    if (wakeUp_) {
        wakeUp_();
    }
}

void VideoFrameMailbox::placeVideoFrame(std::shared_ptr<AVMVideoMediaFrame> frame)
{
    std::lock_guard lock(mutex_);
    if (frame) {
        cachedVideoFrame_ = std::move(frame);
    }
    if (wakeUp_) {
        wakeUp_();
    }
}

std::shared_ptr<AVMVideoMediaFrame> VideoFrameMailbox::cachedVideoFrame() const
{
    std::lock_guard lock(mutex_);
    return cachedVideoFrame_;
}

bool VideoFrameMailbox::bufferingGraphicRequested() const
{
    std::lock_guard lock(mutex_);
    return showBufferingGraphic_;
}

void VideoFrameMailbox::setWakeUp(std::function<void()> wakeUp)
{
    std::lock_guard lock(mutex_);
    wakeUp_ = std::move(wakeUp);
}

} // namespace pellix
