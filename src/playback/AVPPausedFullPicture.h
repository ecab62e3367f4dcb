// The frame player's paused full-size picture: a frame on screen that its reader decoded smaller
// than full size (to keep up with play in a small view) is decoded again at full size, off the
// refresh thread, once per frame, and takes the smaller one's place when the player still shows
// it paused. Its own lock; the player's lock, when held, is taken before it.
#pragma once

#include "base/Mutex.h"
#include "base/SerialQueue.h"
#include "base/ThreadSafety.h"

#include <functional>
#include <memory>

namespace pellix {

class AVMAssetTrackReader;
class AVMVideoMediaFrame;

class AVPPausedFullPicture {
public:
    using FrameRef = std::shared_ptr<AVMVideoMediaFrame>;
    // Called on the picture's queue, before decoding and again after: the frame player when it is
    // still alive and shows `shown` paused, else null (the picture is then not wanted any more).
    using StillShown = std::function<bool(const FrameRef& shown)>;
    // Puts `full` in the place of `shown` when the player still shows it; on the picture's queue.
    using Replace = std::function<void(const FrameRef& shown, const FrameRef& full)>;

    // True the first time it is asked for the frame: the frame is then taken as asked for.
    bool askFor(const FrameRef& shown) EXCLUDES(mutex_);
    // The frame put in the place of the one asked for is asked for too (it is already full size).
    void replacedBy(const FrameRef& full) EXCLUDES(mutex_);
    // Decodes the frame's full picture on the picture's queue, unless the player moved on first.
    void decode(const FrameRef& shown, std::shared_ptr<AVMAssetTrackReader> reader, StillShown stillShown,
                Replace replace) const;

private:
    mutable Mutex mutex_;
    // The last frame on screen whose full picture was asked for.
    std::weak_ptr<AVMVideoMediaFrame> askedFor_ GUARDED_BY(mutex_);
    const std::shared_ptr<SerialQueue> queue_ = SerialQueue::make("still picture queue");
};

} // namespace pellix
