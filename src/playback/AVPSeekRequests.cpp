// The frame player's seek and step requests under way, and the frames from before a move.
#include "playback/AVPSeekRequests.h"

#include "media/model/AVMVideoMediaFrame.h"

namespace pellix {

AVPSeekRequests::Queued AVPSeekRequests::queue(const RequestRef& request)
{
    MutexLock lock(mutex_);
    Queued queued;
    // Request A, arriving first, becomes the pending one; B then waits; C takes B's place and B
    // goes back to the caller as replaced.
    queued.waits = pending_ != nullptr;
    if (queued.waits) {
        queued.replaced = std::exchange(waiting_, request);
    } else {
        pending_ = request;
    }
    return queued;
}

void AVPSeekRequests::end(const RequestRef& request)
{
    MutexLock lock(mutex_);
    // Ending a request that is no longer the pending one changes nothing, so a late second end
    // does not move the waiting one up too early.
    if (request && pending_ == request) {
        pending_ = std::move(waiting_);
        waiting_ = nullptr;
        framesBeforeMove_.clear();
    }
}

std::pair<AVPSeekRequests::RequestRef, AVPSeekRequests::RequestRef> AVPSeekRequests::takeAll()
{
    MutexLock lock(mutex_);
    return {std::move(pending_), std::move(waiting_)};
}

AVPSeekRequests::RequestRef AVPSeekRequests::pending() const
{
    MutexLock lock(mutex_);
    return pending_;
}

AVPSeekRequests::RequestRef AVPSeekRequests::waiting() const
{
    MutexLock lock(mutex_);
    return waiting_;
}

AVPSeekRequests::RequestRef AVPSeekRequests::newest() const
{
    MutexLock lock(mutex_);
    return waiting_ ? waiting_ : pending_;
}

void AVPSeekRequests::movedFrom(const std::vector<FrameRef>& frames)
{
    MutexLock lock(mutex_);
    // Stored as weak references, so this list does not keep the old frames alive.
    framesBeforeMove_.assign(frames.begin(), frames.end());
}

bool AVPSeekRequests::fromBeforeMove(const FrameRef& frame) const
{
    MutexLock lock(mutex_);
    for (const auto& old : framesBeforeMove_) {
        // A freed frame locks to null, so a new frame that happens to reuse its address is not
        // mistaken for it.
        if (old.lock() == frame) {
            return true;
        }
    }
    return false;
}

} // namespace pellix
