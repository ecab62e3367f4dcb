// The frames a video player has shown (or passed) most recently, kept after they leave the
// channel so that stepping back through them needs no decoding. Bounded by bytes: the oldest
// kept frame goes first. Thread-safe.
#pragma once

#include "media/model/AVMVideoMediaFrame.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace pellix {

class AVPRecentFrames {
public:
    using FrameRef = std::shared_ptr<AVMVideoMediaFrame>;

    // Keeps the frame (once), then lets the oldest go until the bytes fit the limit.
    void keep(const FrameRef& frame);
    // The most recently kept frame the test accepts; null when none does.
    FrameRef find(const std::function<bool(const AVMVideoMediaFrame&)>& test) const;
    // Lowers or raises the limit; 0 keeps nothing.
    void setByteLimit(uint64_t bytes);
    // How many frames of the given size the limit holds (frames of no size: the most kept by number).
    uint64_t roomFor(uint64_t frameBytes) const;
    uint64_t heldBytes() const;
    size_t count() const;
    void clear();

private:
    void trimLocked();

    mutable std::mutex mutex_;
    std::deque<FrameRef> frames_;
    uint64_t heldBytes_ = 0;
    uint64_t byteLimit_ = 0;
};

} // namespace pellix
