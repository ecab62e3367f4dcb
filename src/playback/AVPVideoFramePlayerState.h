// The state the video frame player keeps and the helpers its parts share: shared by the
// player's source files only.
#pragma once

#include "playback/AVPVideoFramePlayer.h"

#include "base/LockedFields.h"
#include "base/ScopedClaim.h"
#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMFrameRate.h"
#include "media/time/AVMTimeRange.h"
#include "playback/AVPBufferedShuttleRequest.h"
#include "playback/AVPPresentationClock.h"
#include "playback/AVPRecentFrames.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFrameRenderDelegate.h"
#include "playback/AVPVideoTimecodeDelegate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace pellix {

namespace frameplayer {

// Readers stamp frame i as tick i of the global 1/600-s frame clock.
constexpr uint64_t kNaturalTicksPerSecond = 600;
constexpr uint64_t kNoFrame = std::numeric_limits<uint64_t>::max();
// How long the frame queue looks for a sought frame after the read head moved.
constexpr auto kFrameAfterMoveWait = std::chrono::seconds(2);

using Snapshot = std::vector<std::shared_ptr<AVMMediaFrame>>;
using FrameRef = AVPVideoFramePlayer::FrameRef;
using RequestRef = std::shared_ptr<AVPBufferedShuttleRequest>;

inline uint64_t naturalTickOfFrame(const AVMMediaFrame& frame)
{
    const AVMTimeRange& range = frame.naturalTimeRange();
    if (range.timeBase.seconds == 1 && range.timeBase.clockTicks == kNaturalTicksPerSecond) {
        return range.start;
    }
    const double ticks = std::round(frame.naturalInTime() * double(kNaturalTicksPerSecond));
    return ticks > 0 ? uint64_t(ticks) : 0;
}

inline FrameRef asVideoFrame(const std::shared_ptr<AVMMediaFrame>& frame)
{
    if (!frame || frame->isPlaceholder()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
}

inline bool sameWholeRate(AVMVideoFrameRate a, AVMVideoFrameRate b)
{
    return (a & 0xFFF) == (b & 0xFFF) && AVMFrameRate::isNTSC(a) == AVMFrameRate::isNTSC(b);
}

inline void callHandler(const RequestRef& request, bool finished)
{
    if (!request) {
        return;
    }
    if (auto handler = request->takeCompletionHandler()) {
        handler(finished);
    }
}

} // namespace frameplayer

using frameplayer::asVideoFrame;
using frameplayer::callHandler;
using frameplayer::kNoFrame;
using frameplayer::naturalTickOfFrame;
using frameplayer::sameWholeRate;

// Everything the player keeps, guarded by one mutex that is never held while a delegate, a
// handler, an observer or the notification centre is called. searchInProgress admits one frame
// look-up or seek look-up at a time; while it is set, refreshes do nothing.
struct AVPVideoFramePlayer::State : LockedFields<AVPVideoFramePlayer::State> {
    using Snapshot = frameplayer::Snapshot;
    using RequestRef = frameplayer::RequestRef;
    std::shared_ptr<SerialQueue> frameQueue = SerialQueue::make("frame queue");
    // Decodes the full picture of a frame shown paused that was decoded smaller.
    std::shared_ptr<SerialQueue> stillPictureQueue = SerialQueue::make("still picture queue");
    std::atomic<bool> searchInProgress{false};

    // The search for one look-up, when no other look-up holds it.
    ScopedClaim beginSearch() { return ScopedClaim::tryClaim(searchInProgress); }
    // Ends a look-up that was handed on; the next refresh looks again.
    void endSearch() { searchInProgress = false; }

    std::weak_ptr<AVPVideoFrameRenderDelegate> renderDelegate;
    std::weak_ptr<AVPVideoTimecodeDelegate> timecodeDelegate;
    std::weak_ptr<AVPVideoBufferingDelegate> bufferingDelegate;

    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline;
    std::shared_ptr<AVMAssetTrackChannel> channel;
    AVMFramesPerSeconds framesPerSeconds;
    AVMVideoFrameRate videoFrameRate = 0;
    AVMVideoFrameRate playbackVideoFrameRate = 0;
    AVMFramesPerSeconds playbackFPS;
    uint64_t globalScaleFactor = 1;
    Size videoDimensions;

    FrameRef firstFrame;
    FrameRef lastFrame;
    FrameRef lastRendered;
    // The last frame on screen whose full picture was asked for while paused.
    std::weak_ptr<AVMVideoMediaFrame> fullPictureAskedFor;
    uint64_t firstTick = 0;
    double inTimeOfFirstFrame = kFirstFrameStartsAtZero;

    bool pausedLastRender = true;
    bool firstTangibleFrameDisplayed = false;
    bool findingFirstTangibleFrame = false;
    bool pausedForBuffering = false;
    // A pause for buffering before play began: ends once this many frames are decoded (0: a
    // pause in play, which ends when the channel is full), and shows no buffering graphic.
    uint64_t preRollFrames = 0;
    int64_t preRollSinceNs = 0; // the first paused refresh of the pre-roll; 0 before it
    // The end notification went out for this pass through the end.
    bool endReported = false;
    // While playing: frames put on screen, and frames the clock passed over without showing.
    uint64_t framesShownPlaying = 0;
    uint64_t framesSkippedPlaying = 0;

    AVPPresentationClock clock;
    double clockTimeAtUnpause = 0.0;
    // The host time the next run is to start presenting at; 0: the first refresh after playing.
    int64_t startHostNs = 0;
    double clockTimeAtLastPause = 0.0;
    double renderOffset = 0.0;

    RequestRef pending;
    RequestRef waiting;
    // Buffered before the pending request moved the read head (old position, on their way out).
    std::vector<std::weak_ptr<AVMVideoMediaFrame>> framesBeforeMove;
    // Frames that left the channel, kept within the recently shown part of the byte budget.
    mutable AVPRecentFrames recentFrames;

    // --- with the mutex held ---

    AVPTimeLine timeLine() const
    {
        if (AVMFramesPerSecondsIsValid(framesPerSeconds) &&
            sameWholeRate(AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(framesPerSeconds),
                          playbackVideoFrameRate)) {
            return AVPTimeLine::forFramesPerSeconds(framesPerSeconds);
        }
        return AVPTimeLine::forFramesPerSeconds(playbackFPS);
    }

    uint64_t numberOf(const AVMMediaFrame& frame) const
    {
        const uint64_t tick = naturalTickOfFrame(frame);
        return tick > firstTick ? tick - firstTick : 0;
    }

    // The number of the clip's last frame; kNoFrame while the duration is unknown.
    uint64_t lastFrameNumber(double duration) const
    {
        const AVPTimeLine line = timeLine();
        const int64_t durationNs = AVPTimeLine::nanosecondsForSeconds(duration);
        if (!line.isValid() || durationNs <= 0) {
            return kNoFrame;
        }
        return line.frameAtNs(durationNs - 1);
    }

    uint64_t targetNumberFor(double seconds, double duration) const
    {
        return std::min(timeLine().frameAtSeconds(seconds), lastFrameNumber(duration));
    }

    // With the lock held: the channel holds frames enough to play on, `frames` of them (0: as
    // many as it may hold), or up to within kBufferingMargin of the end.
    bool buffered(const AVPPlayer& player, uint64_t frames) const
    {
        const uint64_t n = channel->totalEnqueuedMediaFrames();
        const uint64_t limit = pipeline->channelMediaFrameLimit();
        const double reach = player.playbackLocation() + double(n) * timeLine().frameDuration();
        return n >= (frames > 0 ? std::min(frames, limit) : limit) ||
               reach >= player.playbackDuration() - AVPVideoFramePlayer::kBufferingMargin;
    }

    // The frame becomes the one on screen; playback stands at its start.
    void showFrame(AVPPlayer& player, const FrameRef& frame)
    {
        lastRendered = frame;
        const AVPTimeLine line = timeLine();
        const uint64_t number = numberOf(*frame);
        player.setPlaybackLocation(line.secondsOfFrame(number));
        if (player.playbackLocation() < player.playbackDuration()) {
            endReported = false;
        }
    }

    // Presentation nanoseconds to resume the clock from.
    int64_t resumeOffsetNs(const AVPPlayer& player) const
    {
        return timeLine().nanosecondsForLocation(player.playbackLocation());
    }

    // The target of the newest seek queued, else the number of the frame on screen.
    uint64_t currentNumber(double duration) const
    {
        if (const RequestRef& newest = waiting ? waiting : pending) {
            return targetNumberFor(newest->timeStamp(), duration);
        }
        return lastRendered ? numberOf(*lastRendered) : kNoFrame;
    }

    // Ends the request when it is the one carried out; the waiting one takes its place.
    void endRequest(const RequestRef& request)
    {
        if (request && pending == request) {
            pending = std::move(waiting);
            waiting = nullptr;
            framesBeforeMove.clear();
        }
    }

    // The kept recent frame numbered k; null when there is none (or no budget to keep any).
    FrameRef recentFrameNumbered(uint64_t k) const
    {
        recentFrames.setByteLimit(pipeline ? pipeline->recentlyShownFrameByteBudget() : 0);
        return recentFrames.find([&](const AVMVideoMediaFrame& frame) { return numberOf(frame) == k; });
    }

    // How many frames before the target a step back has the reader deliver, to be kept for the
    // steps after it: those the recently shown part of the budget holds, a second's worth at
    // most, and fewer than the channel holds (the target must fit behind them). None for a plain
    // seek, and none where every picture decodes on its own (nothing on the way is decoded anyway).
    uint64_t framesToKeepBefore(const AVPBufferedShuttleRequest& request, uint64_t target) const
    {
        const auto reader = pipeline ? pipeline->trackReader() : nullptr;
        if (!request.keepsFramesOnTheWay() || !reader || !reader->readerFacts().picturesNeedEarlierOnes) {
            return 0;
        }
        recentFrames.setByteLimit(pipeline->recentlyShownFrameByteBudget());
        const uint64_t room = recentFrames.roomFor(pipeline->bytesPerBufferedFrame());
        const uint64_t second = std::max<uint64_t>(timeLine().frameAtSeconds(1.0), 1);
        const uint64_t channelRoom = std::max<uint64_t>(pipeline->channelMediaFrameLimit(), 1) - 1;
        return std::min({target, room, second, channelRoom});
    }

    // The buffered frame presented at frame number k: the one numbered k, or the latest before k
    // when a later one is buffered too (a gap in the stream). Null when k is not decoded yet.
    // With the lock held: the clock is past the frame on screen, no later frame is buffered and
    // the reader has found the end of its media (which may come before the stated duration).
    bool framesRanOutAt(const Snapshot& frames, uint64_t k) const
    {
        const auto reader = pipeline ? pipeline->trackReader() : nullptr;
        if (!reader || !reader->endOfMediaReached() || !lastRendered || k <= numberOf(*lastRendered)) {
            return false;
        }
        for (const auto& entry : frames) {
            FrameRef frame = asVideoFrame(entry);
            if (frame && numberOf(*frame) > numberOf(*lastRendered)) {
                return false;
            }
        }
        return true;
    }

    // The seconds at which the frame on screen ends.
    double endOfShownFrame() const
    {
        return lastRendered ? timeLine().secondsOfFrame(numberOf(*lastRendered) + 1) : 0.0;
    }

    FrameRef frameForNumber(const Snapshot& frames, uint64_t k) const
    {
        FrameRef candidate;
        for (const auto& entry : frames) {
            FrameRef frame = asVideoFrame(entry);
            if (!frame) {
                continue;
            }
            const uint64_t number = numberOf(*frame);
            if (number == k) {
                return frame;
            }
            if (number > k) {
                return candidate;
            }
            candidate = frame;
        }
        return nullptr;
    }

    // The frames buffered before the numbered one: behind the clock, to be released.
    std::vector<FrameRef> framesBefore(const Snapshot& frames, uint64_t number) const
    {
        std::vector<FrameRef> stale;
        for (const auto& entry : frames) {
            FrameRef frame = asVideoFrame(entry);
            if (frame && numberOf(*frame) < number) {
                stale.push_back(std::move(frame));
            }
        }
        return stale;
    }

    bool fromBeforeMove(const FrameRef& frame) const
    {
        for (const auto& old : framesBeforeMove) {
            if (old.lock() == frame) {
                return true;
            }
        }
        return false;
    }

    // --- without the mutex ---

    Snapshot snapshot() const
    {
        std::shared_ptr<AVMAssetTrackChannel> c;
        {
            std::lock_guard lock(mutex);
            c = channel;
        }
        return c ? c->channelFrames() : Snapshot{};
    }

    void dequeue(const std::vector<FrameRef>& frames) const
    {
        std::shared_ptr<AVMAssetTrackIOPipeline> p;
        {
            std::lock_guard lock(mutex);
            p = pipeline;
        }
        if (!p) {
            return;
        }
        recentFrames.setByteLimit(p->recentlyShownFrameByteBudget());
        for (const auto& frame : frames) {
            recentFrames.keep(frame);
            p->asynchronuslyDequeueFrame(frame, 0, true);
        }
    }

    // Tells the delegates about the frame on screen.
    void deliver(bool showBufferingGraphic) const
    {
        FrameRef frame;
        std::shared_ptr<AVPVideoFrameRenderDelegate> render;
        std::shared_ptr<AVPVideoTimecodeDelegate> timecode;
        uint64_t number = 0;
        AVMVideoFrameRate rate = 0;
        {
            std::lock_guard lock(mutex);
            frame = lastRendered;
            render = renderDelegate.lock();
            timecode = timecodeDelegate.lock();
            number = frame ? numberOf(*frame) : 0;
            rate = playbackVideoFrameRate;
        }
        if (render) {
            render->requestedVideoFrame(frame, showBufferingGraphic);
        }
        if (timecode && frame) {
            timecode->asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(number, rate);
        }
    }
};

} // namespace pellix
