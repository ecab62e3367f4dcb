// The frame player's seeking and steps: the shuttle requests under way (the one carried out and
// the one waiting behind it, which a newer request replaces) and the frames buffered before the
// carried-out request moved the read head. Its own lock; the player's lock, when held, is taken
// before it.
#pragma once

#include "base/Mutex.h"
#include "base/ThreadSafety.h"
#include "playback/AVPBufferedShuttleRequest.h"

#include <memory>
#include <utility>
#include <vector>

namespace pellix {

class AVMVideoMediaFrame;

class AVPSeekRequests {
public:
    using RequestRef = std::shared_ptr<AVPBufferedShuttleRequest>;
    using FrameRef = std::shared_ptr<AVMVideoMediaFrame>;

    struct Queued {
        // The request waiting before, which the new one replaced (to be told it did not finish).
        RequestRef replaced;
        // Another request is carried out: the new one waits behind it.
        bool waits = false;
    };
    // The request is carried out next, or waits behind the one carried out.
    Queued queue(const RequestRef& request) EXCLUDES(mutex_);
    // Ends the request when it is the one carried out; the waiting one takes its place.
    void end(const RequestRef& request) EXCLUDES(mutex_);
    // Both requests, taken away (the player goes).
    std::pair<RequestRef, RequestRef> takeAll() EXCLUDES(mutex_);

    RequestRef pending() const EXCLUDES(mutex_);
    RequestRef waiting() const EXCLUDES(mutex_);
    // The newest request queued: the waiting one, else the one carried out.
    RequestRef newest() const EXCLUDES(mutex_);

    // The read head moved for the request carried out, with these frames buffered.
    void movedFrom(const std::vector<FrameRef>& frames) EXCLUDES(mutex_);
    // The frame was buffered before the read head moved (old position, on its way out).
    bool fromBeforeMove(const FrameRef& frame) const EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    RequestRef pending_ GUARDED_BY(mutex_);
    RequestRef waiting_ GUARDED_BY(mutex_);
    std::vector<std::weak_ptr<AVMVideoMediaFrame>> framesBeforeMove_ GUARDED_BY(mutex_);
};

} // namespace pellix
