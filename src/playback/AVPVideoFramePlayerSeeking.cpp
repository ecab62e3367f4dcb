#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"

#include <chrono>
#include <thread>

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::kFrameAfterMoveWait;
using frameplayer::RequestRef;
using frameplayer::Snapshot;

// --- seeking ---

void AVPVideoFramePlayer::updatePlaybackLocationToTimeStamp(double timeStamp,
                                                            CompletionHandler completionHandler)
{
    auto request = AVPBufferedShuttleRequest::shuttleRequestWithTimeStamp(timeStamp);
    request->setCompletionHandler(std::move(completionHandler));
    queueShuttleRequest(request);
}

void AVPVideoFramePlayer::queueShuttleRequest(const RequestRef& request)
{
    RequestRef replaced;
    bool waits = false;
    {
        MutexLock lock(state_->locked.mutex);
        state_->locked.buffering.seekAsked();
        const AVPSeekRequests::Queued queued = state_->seeks.queue(request);
        waits = queued.waits;
        replaced = queued.replaced;
    }
    callHandler(replaced, false);
    if (!waits) {
        carryOutPendingSeekSoon();
    }
}

void AVPVideoFramePlayer::shuttleRequestCameToAnEnd(const std::shared_ptr<AVPBufferedShuttleRequest>& request)
{
    MutexLock lock(state_->locked.mutex);
    state_->seeks.end(request);
}

void AVPVideoFramePlayer::locateFrameCorrespondingToScrubRequest(const RequestRef& request)
{
    State& s = *state_;
    const bool moved = request->exchangeReadHeadRepositioned(true);
    const Snapshot frames = s.snapshot();
    uint64_t target = 0;
    uint64_t readerIndex = 0;
    FrameRef found;
    std::shared_ptr<AVMAssetTrackReader> reader;
    {
        MutexLock lock(s.locked.mutex);
        target = s.locked.targetNumberFor(request->timeStamp(), playbackDuration());
        // A step back has the reader deliver the frames before the target too, for the steps after it.
        readerIndex = target - s.framesToKeepBefore(*request, target) + s.locked.firstTick;
        // Frames behind the one on screen are on their way out: only those from it on count.
        const uint64_t shown = s.locked.lastRendered ? s.locked.numberOf(*s.locked.lastRendered) : 0;
        Snapshot current;
        for (const auto& entry : frames) {
            FrameRef frame = asVideoFrame(entry);
            if (frame && s.locked.numberOf(*frame) >= shown) {
                current.push_back(frame);
            }
        }
        found = s.locked.frameForNumber(current, target);
        reader = s.locked.pipeline ? s.locked.pipeline->trackReader() : nullptr;
    }
    if (found || moved) {
        if (!finishScrubLookUp(request, found, frames, moved)) {
            s.endSearch(); // the next refresh looks again
        }
        return;
    }
    if (!reader) {
        failScrubRequest(request, {ErrorStatus::Outcome::internalError, "the player has no reader"});
        return;
    }
    // The move runs from the channel's queue, where no frame goes in or out meanwhile: the frames
    // buffered then are all of the old position, and the move's new seek epoch refuses every
    // frame decoded before it, so all frames admitted afterwards are of the new position. Once
    // the read head has moved the old ones go, which lets the reader refill the channel.
    const std::shared_ptr<AVMAssetTrackChannel> channel = s.locked.read(&State::Locked::channel);
    if (!channel) {
        failScrubRequest(request, {ErrorStatus::Outcome::internalError, "the player has no frame channel"});
        return;
    }
    auto weak = weakSelf<AVPVideoFramePlayer>();
    channel->bufferGatekeeper()->async([weak, request, reader, readerIndex, channel] {
        if (weak.expired()) {
            return;
        }
        std::vector<FrameRef> old;
        for (const auto& entry : channel->channelFrames()) {
            if (FrameRef frame = asVideoFrame(entry)) {
                old.push_back(std::move(frame));
            }
        }
        reader->repositionReadHeadToFrameAtIndex(
                readerIndex, [weak, request, old](const ErrorStatus& status) {
                    auto self = weak.lock();
                    if (!self) {
                        return;
                    }
                    self->state_->frameQueue->async([weak, request, old, status] {
                        if (auto player = weak.lock()) {
                            player->readHeadMoved(request, old, status);
                        }
                    });
                });
    });
}

void AVPVideoFramePlayer::readHeadMoved(const RequestRef& request, const std::vector<FrameRef>& oldFrames,
                                        const ErrorStatus& moved)
{
    if (!moved) {
        failScrubRequest(request, moved);
        return;
    }
    {
        MutexLock lock(state_->locked.mutex);
        state_->seeks.movedFrom(oldFrames);
    }
    refillFromNewPosition(oldFrames);
    if (!finishScrubLookUp(request, nullptr, state_->snapshot(), true)) {
        awaitFrameAfterMove(request);
    }
}

void AVPVideoFramePlayer::refillFromNewPosition(const std::vector<FrameRef>& oldFrames)
{
    if (!oldFrames.empty()) {
        state_->dequeue(oldFrames);
        return;
    }
    std::shared_ptr<AVMAssetTrackReader> reader;
    {
        MutexLock lock(state_->locked.mutex);
        reader = state_->locked.pipeline ? state_->locked.pipeline->trackReader() : nullptr;
    }
    if (reader) {
        reader->readNextDataSegment();
    }
}

bool AVPVideoFramePlayer::finishScrubLookUp(const RequestRef& request, FrameRef found, const Snapshot& frames,
                                            bool afterMove)
{
    State& s = *state_;
    std::vector<FrameRef> stale;
    {
        MutexLock lock(s.locked.mutex);
        const uint64_t target = s.locked.targetNumberFor(request->timeStamp(), playbackDuration());
        if (!found) {
            // Frames of the old position may still be buffered after the frames delivered before
            // the target: only the new position's own frames count.
            Snapshot moved;
            for (const auto& entry : frames) {
                if (!afterMove || !s.seeks.fromBeforeMove(asVideoFrame(entry))) {
                    moved.push_back(entry);
                }
            }
            found = s.locked.frameForNumber(moved, target);
        }
        if (!found && afterMove) {
            // The reader landed after the target (no frame there): the first frame it gave.
            for (const auto& entry : frames) {
                FrameRef frame = asVideoFrame(entry);
                if (frame && s.locked.numberOf(*frame) > target && !s.seeks.fromBeforeMove(frame)) {
                    found = frame;
                    break;
                }
            }
        }
        if (found) {
            s.locked.showFrame(*this, found);
            s.locked.pausedLastRender = true; // resuming starts the clock from here
            // The seek ends a buffering pause: the player stays paused where it now stands,
            // and resuming is the caller's business, not the buffering delegate's; but for
            // play asked for while the seek was under way, which starts from here.
            s.locked.buffering.seekLanded();
            stale = s.locked.framesBefore(frames, s.locked.numberOf(*found));
            s.seeks.end(request);
        }
    }
    if (!found) {
        return false;
    }
    s.dequeue(stale);
    s.deliver(false);
    s.endSearch(); // before the handler, which may start the next look-up
    callHandler(request, true);
    carryOutPendingSeekSoon();
    return true;
}

void AVPVideoFramePlayer::carryOutPendingSeekSoon()
{
    state_->frameQueue->async([weak = weakSelf<AVPVideoFramePlayer>()] {
        if (auto player = weak.lock()) {
            player->carryOutPendingSeek();
        }
    });
}

void AVPVideoFramePlayer::carryOutPendingSeek()
{
    State& s = *state_;
    const RequestRef pending = s.seeks.pending();
    // Before the first frame is on screen the refreshes start seeks, once the player is ready.
    if (!pending || !playerCanBeginPlayback()) {
        return;
    }
    auto search = s.beginSearch();
    if (!search) {
        return;
    }
    if (!pauseRendering()) {
        forcePause();
    }
    search.handOver(); // the look-up ends the search
    locateFrameCorrespondingToScrubRequest(pending);
}

void AVPVideoFramePlayer::awaitFrameAfterMove(const RequestRef& request)
{
    // On the frame queue: looks for the frame as the reader delivers it, for a while, so a seek
    // completes whether refreshes come or not. The player is held only while looking.
    state_->frameQueue->async([weak = weakSelf<AVPVideoFramePlayer>(), request] {
        const auto deadline = std::chrono::steady_clock::now() + kFrameAfterMoveWait;
        while (true) {
            if (auto player = weak.lock()) {
                if (player->finishScrubLookUp(request, nullptr, player->state_->snapshot(), true)) {
                    return;
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    player->state_->endSearch(); // later refreshes look again
                    return;
                }
            } else {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

void AVPVideoFramePlayer::failScrubRequest(const RequestRef& request, const ErrorStatus& why)
{
    {
        MutexLock lock(state_->locked.mutex);
        state_->seeks.end(request);
    }
    if (why.outcome() != ErrorStatus::Outcome::cancelled) {
        logf("Seek to {:.3f} s failed: {}", request->timeStamp(), why.description());
    }
    state_->endSearch();
    callHandler(request, false);
    carryOutPendingSeekSoon();
}

std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::pendingShuttleRequest() const
{
    return state_->seeks.pending();
}

std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::waitingShuttleRequest() const
{
    return state_->seeks.waiting();
}

// --- steps and the current frame ---

void AVPVideoFramePlayer::stepToNextVideoFrame()
{
    forcePause();
    State& s = *state_;
    const Snapshot frames = s.snapshot();
    std::vector<FrameRef> stale;
    double seekTo = -1.0;
    {
        MutexLock lock(s.locked.mutex);
        uint64_t current = s.locked.currentNumber(playbackDuration(), s.seeks.newest());
        // Before the first frame is on screen the player stands where its location says: the step
        // becomes a seek to the frame after it, carried out once the player is ready.
        const bool nothingShown = current == kNoFrame && s.locked.timeLine().isValid();
        if (nothingShown) {
            current = s.locked.timeLine().frameAtSeconds(playbackLocation());
        }
        if (current == kNoFrame || current >= s.locked.lastFrameNumber(playbackDuration())) {
            return;
        }
        // After steps back the next frame may be a kept one, before everything buffered.
        FrameRef next = s.seeks.pending() || nothingShown ? nullptr : s.recentFrameNumbered(current + 1);
        if (!s.seeks.pending() && !nothingShown && !next) {
            for (const auto& entry : frames) {
                FrameRef frame = asVideoFrame(entry);
                if (frame && s.locked.numberOf(*frame) > current) {
                    next = frame;
                    break;
                }
            }
        }
        // A frame the reader left out to keep up with play, or one play dropped for coming too
        // late, is sought, not stepped over (once: a gap in the stream is stepped over after it).
        if (next && s.locked.numberOf(*next) > current + 1 &&
            (s.locked.readerMayHaveLeftOut(current + 1) || current + 1 <= s.playTime.clockReached())) {
            next = nullptr;
            s.playTime.forgetClockReached();
        }
        if (next) {
            s.locked.showFrame(*this, next);
            s.locked.pausedLastRender = true; // resuming starts the clock from here
            stale = s.locked.framesBefore(frames, s.locked.numberOf(*next));
        } else {
            seekTo = s.locked.timeLine().secondsOfFrame(current + 1);
        }
    }
    s.dequeue(stale);
    if (seekTo >= 0.0) {
        updatePlaybackLocationToTimeStamp(seekTo, [](bool) {});
    }
}

void AVPVideoFramePlayer::stepToPriorVideoFrame()
{
    forcePause();
    State& s = *state_;
    double seekTo = 0.0;
    FrameRef kept;
    {
        MutexLock lock(s.locked.mutex);
        const uint64_t current = s.locked.currentNumber(playbackDuration(), s.seeks.newest());
        if (current == kNoFrame || current == 0) {
            return;
        }
        // A recently shown frame is on screen at once; anything older is sought and decoded.
        kept = s.seeks.pending() ? nullptr : s.recentFrameNumbered(current - 1);
        if (kept) {
            s.locked.showFrame(*this, kept);
            s.locked.pausedLastRender = true; // resuming starts the clock from here
        } else {
            seekTo = s.locked.timeLine().secondsOfFrame(current - 1);
        }
    }
    if (!kept) {
        auto request = AVPBufferedShuttleRequest::shuttleRequestWithTimeStamp(seekTo);
        request->setKeepsFramesOnTheWay(true);
        queueShuttleRequest(request);
    }
}

void AVPVideoFramePlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageHandler handler)
{
    const FrameRef frame = lastRenderedFrame();
    if (handler) {
        handler(frame ? frame->coreVideoCapableImage() : nullptr);
    }
}

void AVPVideoFramePlayer::tiePlaybackToView(void*) {}

} // namespace pellix
