/*
 * Holds shared references to frames in a deque, newest at the back, with a running byte total
 * beside it. Keeping a frame and changing the limit both end in the same trim, which drops frames
 * from the front until the byte limit and the fixed count are both met. The limit starts at zero,
 * so nothing stays until one is set.
 */
#include "playback/AVPRecentFrames.h"

#include <algorithm>

namespace pellix {

namespace {

// Frames whose payload counts no bytes are bounded by number instead.
constexpr size_t kMaximumFrames = 600;

} // namespace

void AVPRecentFrames::keep(const FrameRef& frame)
{
    if (!frame) {
        return;
    }
    MutexLock lock(mutex_);
    // Compares pointers, not pictures; a frame kept again stays at its old place in the order.
    if (std::find(frames_.begin(), frames_.end(), frame) != frames_.end()) {
        return;
    }
    frames_.push_back(frame);
    heldBytes_ += frame->payloadByteCount();
    trimLocked();
}

AVPRecentFrames::FrameRef
AVPRecentFrames::find(const std::function<bool(const AVMVideoMediaFrame&)>& test) const
{
    MutexLock lock(mutex_);
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        // Runs with the mutex held, so the deque cannot change during the walk.
        if (test(**it)) {
            return *it;
        }
    }
    return nullptr;
}

void AVPRecentFrames::setByteLimit(uint64_t bytes)
{
    MutexLock lock(mutex_);
    byteLimit_ = bytes;
    trimLocked();
}

uint64_t AVPRecentFrames::roomFor(uint64_t frameBytes) const
{
    MutexLock lock(mutex_);
    if (byteLimit_ == 0) {
        return 0;
    }
    // With a limit of 1000 bytes, frames of 300 bytes give 3, and frames of 1 byte give 600 rather
    // than 1000.
    return frameBytes == 0 ? kMaximumFrames : std::min<uint64_t>(byteLimit_ / frameBytes, kMaximumFrames);
}

uint64_t AVPRecentFrames::heldBytes() const
{
    MutexLock lock(mutex_);
    return heldBytes_;
}

size_t AVPRecentFrames::count() const
{
    MutexLock lock(mutex_);
    return frames_.size();
}

void AVPRecentFrames::clear()
{
    MutexLock lock(mutex_);
    frames_.clear();
    heldBytes_ = 0;
}

void AVPRecentFrames::trimLocked()
{
    while (!frames_.empty() &&
           (byteLimit_ == 0 || heldBytes_ > byteLimit_ || frames_.size() > kMaximumFrames)) {
        // The minimum keeps the unsigned total from wrapping if a frame reports more bytes now
        // than when it was kept.
        heldBytes_ -= std::min(heldBytes_, frames_.front()->payloadByteCount());
        frames_.pop_front();
    }
}

} // namespace pellix
