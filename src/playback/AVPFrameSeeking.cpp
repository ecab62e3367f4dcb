// The frame player's seeks: queueing, the look-up, the read head's move and the wait after it.
#include "playback/AVPFrameSeeking.h"

#include "base/Log.h"

#include <chrono>
#include <thread>

namespace pellix {

using frameplayer::kFrameAfterMoveWait;

AVPFrameSeeking::AVPFrameSeeking(AVPVideoFramePlayer& player, AVPVideoFramePlayer::State& state)
    : player_(player), s_(state)
{
}

void AVPFrameSeeking::seekTo(double timeStamp, AVPPlayer::CompletionHandler completionHandler)
{
    auto request = AVPBufferedShuttleRequest::shuttleRequestWithTimeStamp(timeStamp);
    request->setCompletionHandler(std::move(completionHandler));
    queue(request);
}

void AVPFrameSeeking::queue(const RequestRef& request)
{
    RequestRef replaced;
    bool waits = false;
    {
        MutexLock lock(s_.locked.mutex);
        s_.locked.buffering.seekAsked();
        const AVPSeekRequests::Queued queued = s_.seeks.queue(request);
        waits = queued.waits;
        replaced = queued.replaced;
    }
    callHandler(replaced, false);
    if (!waits) {
        carryOutPendingSeekSoon();
    }
}

void AVPFrameSeeking::end(const RequestRef& request)
{
    MutexLock lock(s_.locked.mutex);
    s_.seeks.end(request);
}

void AVPFrameSeeking::locateFrameCorrespondingToScrubRequest(const RequestRef& request)
{
    const bool moved = request->exchangeReadHeadRepositioned(true);
    const Snapshot frames = s_.snapshot();
    uint64_t readerIndex = 0;
    FrameRef found;
    std::shared_ptr<AVMAssetTrackReader> reader;
    {
        MutexLock lock(s_.locked.mutex);
        const uint64_t target = s_.locked.targetNumberFor(request->timeStamp(), player_.playbackDuration());
        // A step back has the reader deliver the frames before the target too, for the steps after it.
        readerIndex = target - framesToKeepBefore(*request, target) + s_.locked.firstTick;
        // Frames behind the one on screen are on their way out: only those from it on count.
        const uint64_t shown = s_.locked.lastRendered ? s_.locked.numberOf(*s_.locked.lastRendered) : 0;
        Snapshot current;
        for (const auto& entry : frames) {
            FrameRef frame = asVideoFrame(entry);
            if (frame && s_.locked.numberOf(*frame) >= shown) {
                current.push_back(frame);
            }
        }
        found = frameForNumber(s_.locked, current, target);
        reader = s_.locked.pipeline ? s_.locked.pipeline->trackReader() : nullptr;
    }
    if (found || moved) {
        if (!finishScrubLookUp(request, found, frames, moved)) {
            s_.endSearch(); // the next refresh looks again
        }
        return;
    }
    if (!reader) {
        failScrubRequest(request, {ErrorStatus::Outcome::internalError, "the player has no reader"});
        return;
    }
    moveReadHead(request, readerIndex, reader);
}

void AVPFrameSeeking::moveReadHead(const RequestRef& request, uint64_t readerIndex,
                                   const std::shared_ptr<AVMAssetTrackReader>& reader)
{
    // The move runs from the channel's queue, where no frame goes in or out meanwhile: the frames
    // buffered then are all of the old position, and the move's new seek epoch refuses every
    // frame decoded before it, so all frames admitted afterwards are of the new position. Once
    // the read head has moved the old ones go, which lets the reader refill the channel.
    const std::shared_ptr<AVMAssetTrackChannel> channel =
            s_.locked.read(&AVPVideoFramePlayer::State::Locked::channel);
    if (!channel) {
        failScrubRequest(request, {ErrorStatus::Outcome::internalError, "the player has no frame channel"});
        return;
    }
    // The player owns this job: while the player is held, the job is there.
    const std::weak_ptr<AVPPlayer> weak = player_.shared_from_this();
    channel->bufferGatekeeper()->async([this, weak, request, reader, readerIndex, channel] {
        if (weak.expired()) {
            return;
        }
        std::vector<FrameRef> old;
        for (const auto& entry : channel->channelFrames()) {
            if (FrameRef frame = asVideoFrame(entry)) {
                old.push_back(std::move(frame));
            }
        }
        // The moved read head's answer goes on on the frame queue; the player, held meanwhile,
        // keeps that queue there.
        auto moved = [this, weak, request, old](const ErrorStatus& status) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            s_.frameQueue->async([this, weak, request, old, status] {
                if (auto player = weak.lock()) {
                    readHeadMoved(request, old, status);
                }
            });
        };
        reader->repositionReadHeadToFrameAtIndex(readerIndex, std::move(moved));
    });
}

void AVPFrameSeeking::readHeadMoved(const RequestRef& request, const std::vector<FrameRef>& oldFrames,
                                    const ErrorStatus& moved)
{
    if (!moved) {
        failScrubRequest(request, moved);
        return;
    }
    {
        MutexLock lock(s_.locked.mutex);
        s_.seeks.movedFrom(oldFrames);
    }
    refillFromNewPosition(oldFrames);
    if (!finishScrubLookUp(request, nullptr, s_.snapshot(), true)) {
        awaitFrameAfterMove(request);
    }
}

void AVPFrameSeeking::refillFromNewPosition(const std::vector<FrameRef>& oldFrames)
{
    if (!oldFrames.empty()) {
        s_.dequeue(oldFrames);
        return;
    }
    std::shared_ptr<AVMAssetTrackReader> reader;
    {
        MutexLock lock(s_.locked.mutex);
        reader = s_.locked.pipeline ? s_.locked.pipeline->trackReader() : nullptr;
    }
    if (reader) {
        reader->readNextDataSegment();
    }
}

bool AVPFrameSeeking::finishScrubLookUp(const RequestRef& request, FrameRef found, const Snapshot& frames,
                                        bool afterMove)
{
    std::vector<FrameRef> stale;
    {
        MutexLock lock(s_.locked.mutex);
        const uint64_t target = s_.locked.targetNumberFor(request->timeStamp(), player_.playbackDuration());
        if (!found) {
            // Frames of the old position may still be buffered after the frames delivered before
            // the target: only the new position's own frames count.
            Snapshot moved;
            for (const auto& entry : frames) {
                if (!afterMove || !s_.seeks.fromBeforeMove(asVideoFrame(entry))) {
                    moved.push_back(entry);
                }
            }
            found = frameForNumber(s_.locked, moved, target);
        }
        if (!found && afterMove) {
            // The reader landed after the target (no frame there): the first frame it gave.
            for (const auto& entry : frames) {
                FrameRef frame = asVideoFrame(entry);
                if (frame && s_.locked.numberOf(*frame) > target && !s_.seeks.fromBeforeMove(frame)) {
                    found = frame;
                    break;
                }
            }
        }
        if (found) {
            s_.locked.showFrame(player_, found);
            s_.locked.pausedLastRender = true; // resuming starts the clock from here
            // The seek ends a buffering pause: the player stays paused where it now stands,
            // and resuming is the caller's business, not the buffering delegate's; but for
            // play asked for while the seek was under way, which starts from here.
            s_.locked.buffering.seekLanded();
            stale = s_.locked.framesBefore(frames, s_.locked.numberOf(*found));
            s_.seeks.end(request);
        }
    }
    if (!found) {
        return false;
    }
    s_.dequeue(stale);
    s_.deliver(false);
    s_.endSearch(); // before the handler, which may start the next look-up
    callHandler(request, true);
    carryOutPendingSeekSoon();
    return true;
}

void AVPFrameSeeking::carryOutPendingSeekSoon()
{
    s_.frameQueue->async([this, weak = std::weak_ptr<AVPPlayer>(player_.shared_from_this())] {
        if (auto player = weak.lock()) {
            carryOutPendingSeek();
        }
    });
}

void AVPFrameSeeking::carryOutPendingSeek()
{
    const RequestRef pending = s_.seeks.pending();
    // Before the first frame is on screen the refreshes start seeks, once the player is ready.
    if (!pending || !player_.playerCanBeginPlayback()) {
        return;
    }
    auto search = s_.beginSearch();
    if (!search) {
        return;
    }
    if (!player_.pauseRendering()) {
        player_.forcePause();
    }
    search.handOver(); // the look-up ends the search
    locateFrameCorrespondingToScrubRequest(pending);
}

void AVPFrameSeeking::awaitFrameAfterMove(const RequestRef& request)
{
    // On the frame queue: looks for the frame as the reader delivers it, for a while, so a seek
    // completes whether refreshes come or not. The player is held only while looking.
    s_.frameQueue->async([this, weak = std::weak_ptr<AVPPlayer>(player_.shared_from_this()), request] {
        const auto deadline = std::chrono::steady_clock::now() + kFrameAfterMoveWait;
        while (true) {
            if (auto player = weak.lock()) {
                if (finishScrubLookUp(request, nullptr, s_.snapshot(), true)) {
                    return;
                }
                if (std::chrono::steady_clock::now() >= deadline) {
                    s_.endSearch(); // later refreshes look again
                    return;
                }
            } else {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

void AVPFrameSeeking::failScrubRequest(const RequestRef& request, const ErrorStatus& why)
{
    {
        MutexLock lock(s_.locked.mutex);
        s_.seeks.end(request);
    }
    if (why.outcome() != ErrorStatus::Outcome::cancelled) {
        logf("Seek to {:.3f} s failed: {}", request->timeStamp(), why.description());
    }
    s_.endSearch();
    callHandler(request, false);
    carryOutPendingSeekSoon();
}

// How many frames before the target: those the recently shown part of the budget holds, a
// second's worth at most, and fewer than the channel holds (the target must fit behind them).
// None for a plain seek, and none where every picture decodes on its own (nothing on the way is
// decoded anyway).
uint64_t AVPFrameSeeking::framesToKeepBefore(const AVPBufferedShuttleRequest& request, uint64_t target) const
{
    const auto reader = s_.locked.pipeline ? s_.locked.pipeline->trackReader() : nullptr;
    if (!request.keepsFramesOnTheWay() || !reader || !reader->readerFacts().picturesNeedEarlierOnes) {
        return 0;
    }
    s_.recentFrames.setByteLimit(s_.locked.pipeline->recentlyShownFrameByteBudget());
    const uint64_t room = s_.recentFrames.roomFor(s_.locked.pipeline->bytesPerBufferedFrame());
    const uint64_t second = std::max<uint64_t>(s_.locked.timeLine().frameAtSeconds(1.0), 1);
    const uint64_t channelRoom = std::max<uint64_t>(s_.locked.pipeline->channelMediaFrameLimit(), 1) - 1;
    return std::min({target, room, second, channelRoom});
}

AVPFrameSeeking::FrameRef AVPFrameSeeking::frameForNumber(const frameplayer::LockedState& locked,
                                                          const Snapshot& frames, uint64_t k)
{
    const std::vector<FrameRef> decoded = frameplayer::videoFramesOf(frames);
    std::vector<uint64_t> numbers;
    for (const FrameRef& frame : decoded) {
        numbers.push_back(locked.numberOf(*frame));
    }
    const auto index = AVPFrameChoice::indexPresentedAt(numbers, k);
    if (!index || (numbers[*index] != k && readerMayHaveLeftOut(locked, k))) {
        return nullptr; // not decoded, rather than a gap: a move finds it
    }
    return decoded[*index];
}

std::optional<double> AVPFrameSeeking::frameWherePlayWaited(const frameplayer::LockedState& locked,
                                                            const AVPPlayer& player, bool seeking)
{
    if (!locked.buffering.showsGraphic() || seeking || !locked.lastRendered) {
        return std::nullopt;
    }
    const uint64_t here = locked.timeLine().frameAtSeconds(player.playbackLocation());
    if (here == locked.numberOf(*locked.lastRendered) ||
        here > locked.lastFrameNumber(player.playbackDuration())) {
        return std::nullopt;
    }
    return locked.timeLine().secondsOfFrame(here);
}

bool AVPFrameSeeking::readerMayHaveLeftOut(const frameplayer::LockedState& locked, uint64_t k)
{
    const auto reader = locked.pipeline ? locked.pipeline->trackReader() : nullptr;
    return reader && reader->mayHaveLeftOut(k + locked.firstTick);
}

} // namespace pellix
