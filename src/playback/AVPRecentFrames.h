// The frames a video player has shown (or passed) most recently, kept after they leave the
// channel so that stepping back through them needs no decoding. Bounded by bytes: the oldest
// kept frame goes first. Thread-safe.
#pragma once

#include "base/Mutex.h"
#include "media/model/AVMVideoMediaFrame.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace pellix {

class AVPRecentFrames {
public:
    using FrameRef = std::shared_ptr<AVMVideoMediaFrame>;

    // Keeps the frame (once), then lets the oldest go until the bytes fit the limit.
    void keep(const FrameRef& frame) EXCLUDES(mutex_);
    // The most recently kept frame the test accepts; null when none does.
    FrameRef find(const std::function<bool(const AVMVideoMediaFrame&)>& test) const EXCLUDES(mutex_);
    // Lowers or raises the limit; 0 keeps nothing.
    void setByteLimit(uint64_t bytes) EXCLUDES(mutex_);
    // How many frames of the given size the limit holds (frames of no size: the most kept by number).
    uint64_t roomFor(uint64_t frameBytes) const EXCLUDES(mutex_);
    uint64_t heldBytes() const EXCLUDES(mutex_);
    size_t count() const EXCLUDES(mutex_);
    void clear() EXCLUDES(mutex_);

private:
    void trimLocked() REQUIRES(mutex_);

    mutable Mutex mutex_;
    std::deque<FrameRef> frames_ GUARDED_BY(mutex_);
    uint64_t heldBytes_ GUARDED_BY(mutex_) = 0;
    uint64_t byteLimit_ GUARDED_BY(mutex_) = 0;
};

} // namespace pellix
