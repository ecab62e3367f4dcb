#include "playback/AVPVideoFramePlayer.h"

#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMFrameRate.h"
#include "media/time/AVMTimeRange.h"
#include "playback/AVPBufferedShuttleRequest.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPPresentationClock.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFrameRenderDelegate.h"
#include "playback/AVPVideoTimecodeDelegate.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackReader.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace pellix {

namespace {

// Readers stamp frame i as tick i of the global 1/600-s frame clock.
constexpr uint64_t kNaturalTicksPerSecond = 600;
constexpr uint64_t kNoFrame = std::numeric_limits<uint64_t>::max();
// How long the frame queue looks for a sought frame after the read head moved.
constexpr auto kFrameAfterMoveWait = std::chrono::seconds(2);

using Snapshot = std::vector<std::shared_ptr<AVMMediaFrame>>;
using FrameRef = AVPVideoFramePlayer::FrameRef;
using RequestRef = std::shared_ptr<AVPBufferedShuttleRequest>;

uint64_t naturalTickOfFrame(const AVMMediaFrame& frame)
{
    const AVMTimeRange& range = frame.naturalTimeRange();
    if (range.timeBase.seconds == 1 && range.timeBase.clockTicks == kNaturalTicksPerSecond) {
        return range.start;
    }
    const double ticks = std::round(frame.naturalInTime() * double(kNaturalTicksPerSecond));
    return ticks > 0 ? uint64_t(ticks) : 0;
}

FrameRef asVideoFrame(const std::shared_ptr<AVMMediaFrame>& frame)
{
    if (!frame || frame->isPlaceholder()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
}

bool sameWholeRate(AVMVideoFrameRate a, AVMVideoFrameRate b)
{
    return (a & 0xFFF) == (b & 0xFFF) && AVMFrameRate::isNTSC(a) == AVMFrameRate::isNTSC(b);
}

void callHandler(const RequestRef& request, bool finished)
{
    if (!request) {
        return;
    }
    if (auto handler = request->takeCompletionHandler()) {
        handler(finished);
    }
}

} // namespace

// Everything the player keeps, guarded by one mutex that is never held while a delegate, a
// handler, an observer or the notification centre is called. searchInProgress admits one frame
// look-up or seek look-up at a time; while it is set, refreshes do nothing.
struct AVPVideoFramePlayer::State {
    mutable std::mutex mutex;
    std::shared_ptr<SerialQueue> frameQueue = SerialQueue::make("frame queue");
    std::atomic<bool> searchInProgress{false};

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
    uint64_t firstTick = 0;
    double inTimeOfFirstFrame = kFirstFrameStartsAtZero;

    bool pausedLastRender = true;
    bool firstTangibleFrameDisplayed = false;
    bool findingFirstTangibleFrame = false;
    bool pausedForBuffering = false;
    // The end notification went out for this pass through the end.
    bool endReported = false;

    AVPPresentationClock clock;
    double clockTimeAtUnpause = 0.0;
    double clockTimeAtLastPause = 0.0;
    double renderOffset = 0.0;
    // The location this player set last, exactly, and the seconds it stored for it.
    int64_t locationNs = 0;
    double locationSeconds = 0.0;

    RequestRef pending;
    RequestRef waiting;
    // Buffered before the pending request moved the read head (old position, on their way out).
    std::vector<std::weak_ptr<AVMVideoMediaFrame>> framesBeforeMove;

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

    void setLocation(AVPPlayer& player, int64_t ns, double seconds)
    {
        locationNs = ns;
        locationSeconds = seconds;
        player.setPlaybackLocation(seconds);
    }

    // The frame becomes the one on screen; playback stands at its start.
    void showFrame(AVPPlayer& player, const FrameRef& frame)
    {
        lastRendered = frame;
        const AVPTimeLine line = timeLine();
        const uint64_t number = numberOf(*frame);
        setLocation(player, line.startNsOfFrame(number), line.secondsOfFrame(number));
        if (player.playbackLocation() < player.playbackDuration()) {
            endReported = false;
        }
    }

    // Presentation nanoseconds to resume the clock from.
    int64_t resumeOffsetNs(const AVPPlayer& player) const
    {
        const double location = player.playbackLocation();
        return location == locationSeconds ? locationNs : AVPTimeLine::nanosecondsForSeconds(location);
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

    // The buffered frame presented at frame number k: the one numbered k, or the latest before k
    // when a later one is buffered too (a gap in the stream). Null when k is not decoded yet.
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
        for (const auto& frame : frames) {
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

// ---------------------------------------------------------------------------------------------

AVPVideoFramePlayer::AVPVideoFramePlayer() : state_(std::make_shared<State>()) {}

AVPVideoFramePlayer::~AVPVideoFramePlayer()
{
    RequestRef pending;
    RequestRef waiting;
    {
        std::lock_guard lock(state_->mutex);
        pending = std::move(state_->pending);
        waiting = std::move(state_->waiting);
    }
    callHandler(pending, false);
    callHandler(waiting, false);
}

// --- factories ---

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size videoDimensions)
{
    auto player = std::make_shared<AVPVideoFramePlayer>();
    player->setVideoTrackPipeline(pipeline);
    const auto track = pipeline ? pipeline->assetTrack() : nullptr;
    const AVMFramesPerSeconds fps = track ? track->naturalFrameRate() : AVMFramesPerSeconds{};
    const AVMVideoFrameRate code = AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(fps);
    player->setFramesPerSeconds(fps);
    player->setVideoFrameRate(code);
    player->setPlaybackVideoFrameRate(code);
    player->setVideoDimensions(videoDimensions);
    player->setPlaybackLocation(0.0);
    player->setPlaybackDuration(track ? AVMTimeRangeSecondsRepresented(track->naturalTimeRange()) : 0.0);
    return player;
}

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithFFMAssetTrackIOPipeline(
    const std::shared_ptr<FFMAssetTrackIOPipeline>& pipeline)
{
    const auto reader = pipeline ? pipeline->ffmpegTrackReader() : nullptr;
    const AVStream* stream = reader ? reader->readerStream() : nullptr;
    Size size;
    if (stream && stream->codecpar) {
        size = {double(stream->codecpar->width), double(stream->codecpar->height)};
    }
    auto player = videoPlayerWithTrackPipeline(pipeline, size);
    if (!stream) {
        player->setPlaybackDuration(0.0);
    }
    return player;
}

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithAppleVideoTrackPipeLine(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size videoDimensions)
{
    return videoPlayerWithTrackPipeline(pipeline, videoDimensions);
}

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithREDVideoTrackPipeLine(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size videoDimensions)
{
    return videoPlayerWithTrackPipeline(pipeline, videoDimensions);
}

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithADBAssetVolumeTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size decodedVideoDimensions)
{
    return videoPlayerWithTrackPipeline(pipeline, decodedVideoDimensions);
}

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithARRAssetVolumeTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size decodedVideoDimensions)
{
    return videoPlayerWithTrackPipeline(pipeline, decodedVideoDimensions);
}

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithImageVolumeTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size decodedVideoDimensions)
{
    return videoPlayerWithTrackPipeline(pipeline, decodedVideoDimensions);
}

// --- presentation ---

void AVPVideoFramePlayer::requestVideoFrameCorrespondingToClockTimeStamp(const DisplayTimeStamp& timeStamp)
{
    State& s = *state_;
    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline;
    std::shared_ptr<AVMAssetTrackChannel> channel;
    {
        std::lock_guard lock(s.mutex);
        if (s.renderDelegate.expired() || s.videoFrameRate == 0) {
            return;
        }
        pipeline = s.pipeline;
        channel = s.channel;
    }
    if (!playerCanBeginPlayback()) {
        setPlayerCanBeginPlayback(allVideoPlaybackMechanismsAreConfigured(pipeline, channel));
        if (!playerCanBeginPlayback()) {
            return;
        }
    }
    if (!pipeline || !channel ||
        channel->totalEnqueuedMediaFrames() < pipeline->mediaFramesNeededForSmoothPlayback()) {
        return;
    }
    if (s.searchInProgress.exchange(true)) {
        return;
    }
    const int64_t nowNs = timeStamp.hostTimeNs;
    RequestRef pending;
    {
        std::lock_guard lock(s.mutex);
        pending = s.pending;
    }
    if (pending && !pauseRendering()) {
        forcePause();
    }
    if (pauseRendering()) {
        presentWhilePaused(nowNs, pending);
    } else {
        presentWhilePlaying(nowNs);
    }
}

void AVPVideoFramePlayer::presentWhilePaused(int64_t nowNs, const RequestRef& pending)
{
    State& s = *state_;
    bool buffered = false;
    bool showBuffering = false;
    {
        std::lock_guard lock(s.mutex);
        if (!s.pausedLastRender) {
            s.clockTimeAtLastPause = double(nowNs) / 1e9;
            s.pausedLastRender = true;
        }
        if (s.pausedForBuffering && s.channel && s.pipeline) {
            const uint64_t n = s.channel->totalEnqueuedMediaFrames();
            const double reach = playbackLocation() + double(n) * s.timeLine().frameDuration();
            if (n >= s.pipeline->channelMediaFrameLimit() || reach >= playbackDuration() - kBufferingMargin) {
                s.pausedForBuffering = false;
                buffered = true;
            }
        }
        showBuffering = s.pausedForBuffering;
    }
    if (buffered) {
        std::shared_ptr<AVPVideoBufferingDelegate> delegate;
        {
            std::lock_guard lock(s.mutex);
            delegate = s.bufferingDelegate.lock();
        }
        if (delegate) {
            delegate->bufferingHasCompleted();
        }
    }
    if (pending) {
        locateFrameCorrespondingToScrubRequest(pending);
        return;
    }
    s.deliver(showBuffering);
    s.searchInProgress = false;
}

void AVPVideoFramePlayer::presentWhilePlaying(int64_t nowNs)
{
    State& s = *state_;
    const Snapshot frames = s.snapshot();
    bool reachedEnd = false;
    bool postEnd = false;
    FrameRef chosen;
    std::vector<FrameRef> stale;
    bool bufferingPause = false;
    {
        std::lock_guard lock(s.mutex);
        if (s.pausedLastRender) {
            s.pausedLastRender = false;
            s.clockTimeAtUnpause = double(nowNs) / 1e9;
            s.renderOffset = playbackLocation();
            s.clock.resume(nowNs, s.resumeOffsetNs(*this));
        }
        const AVPTimeLine line = s.timeLine();
        const int64_t t = s.clock.presentationTimeNs(nowNs);
        const double duration = playbackDuration();
        if (t >= AVPTimeLine::nanosecondsForSeconds(duration)) {
            reachedEnd = true;
            if (!s.lastFrame) {
                s.lastFrame = s.lastRendered;
            }
            s.setLocation(*this, AVPTimeLine::nanosecondsForSeconds(duration), duration);
            postEnd = !s.endReported && !s.pending;
            s.endReported = s.endReported || postEnd;
        } else {
            const uint64_t k = line.frameAtNs(t);
            if (s.lastRendered && s.numberOf(*s.lastRendered) == k) {
                s.searchInProgress = false; // the frame on screen still covers the clock
                return;
            }
            chosen = s.frameForNumber(frames, k);
            if (chosen && chosen == s.lastRendered) {
                s.searchInProgress = false; // held over a gap in the stream
                return;
            }
            if (chosen) {
                s.showFrame(*this, chosen);
                stale = s.framesBefore(frames, s.numberOf(*chosen));
            } else {
                const uint64_t shownEnd = s.lastRendered ? s.numberOf(*s.lastRendered) + 1 : 0;
                bufferingPause = duration - line.secondsOfFrame(shownEnd) > kBufferingMargin;
                s.pausedForBuffering = s.pausedForBuffering || bufferingPause;
            }
        }
    }
    if (reachedEnd) {
        if (postEnd) {
            NotificationCenter::defaultCenter().post(kAVPPlaybackReachedTheEndMessage,
                                                     static_cast<const AVPPlayer*>(this));
        }
        forcePause();
        s.searchInProgress = false;
        return;
    }
    if (bufferingPause) {
        forcePause();
        logLine("Need to buffer");
    }
    s.dequeue(stale);
    s.deliver(bufferingPause);
    s.searchInProgress = false;
}

bool AVPVideoFramePlayer::allVideoPlaybackMechanismsAreConfigured(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, const std::shared_ptr<AVMAssetTrackChannel>& channel)
{
    if (!pipeline || !channel) {
        return false;
    }
    if (channel->totalEnqueuedMediaFrames() < pipeline->mediaFramesNeededForSmoothPlayback()) {
        return false;
    }
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.firstTangibleFrameDisplayed) {
            return true;
        }
    }
    attemptToLocateIndexOfFirstTangibleFrame();
    return false;
}

void AVPVideoFramePlayer::attemptToLocateIndexOfFirstTangibleFrame()
{
    State& s = *state_;
    const Snapshot frames = s.snapshot();
    {
        std::lock_guard lock(s.mutex);
        if (s.firstTangibleFrameDisplayed) {
            return;
        }
        FrameRef first;
        for (const auto& entry : frames) {
            if ((first = asVideoFrame(entry))) {
                break;
            }
        }
        if (!first) {
            return;
        }
        s.firstFrame = first;
        s.firstTick = naturalTickOfFrame(*first);
        s.inTimeOfFirstFrame = first->naturalInTime() > 0 ? first->naturalInTime() : kFirstFrameStartsAtZero;
        s.showFrame(*this, first);
        s.firstTangibleFrameDisplayed = true;
    }
    s.deliver(false);
}

double AVPVideoFramePlayer::presentationTimeAtHostTime(int64_t hostTimeNs) const
{
    std::lock_guard lock(state_->mutex);
    if (pauseRendering() || state_->pausedLastRender) {
        return playbackLocation();
    }
    return double(state_->clock.presentationTimeNs(hostTimeNs)) / 1e9;
}

bool AVPVideoFramePlayer::suppressPlayback()
{
    return false;
}

double AVPVideoFramePlayer::playbackFrameRate()
{
    const AVMVideoFrameRate code = videoFrameRate();
    if (code == 0) {
        return 0.0;
    }
    const CMTime rate = AVMFrameRate::nonNTSCFramesPerSecondsForFrameRate(code);
    return rate.timescale == 0 ? 0.0 : double(rate.value) / double(rate.timescale);
}

// --- seeking ---

void AVPVideoFramePlayer::updatePlaybackLocationToTimeStamp(double timeStamp, CompletionHandler completionHandler)
{
    auto request = AVPBufferedShuttleRequest::shuttleRequestWithTimeStamp(timeStamp);
    request->setCompletionHandler(std::move(completionHandler));
    RequestRef replaced;
    bool waits = false;
    {
        std::lock_guard lock(state_->mutex);
        waits = state_->pending != nullptr;
        if (waits) {
            replaced = std::exchange(state_->waiting, request);
        } else {
            state_->pending = request;
        }
    }
    callHandler(replaced, false);
    if (!waits) {
        carryOutPendingSeekSoon();
    }
}

void AVPVideoFramePlayer::shuttleRequestCameToAnEnd(const std::shared_ptr<AVPBufferedShuttleRequest>& request)
{
    std::lock_guard lock(state_->mutex);
    state_->endRequest(request);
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
        std::lock_guard lock(s.mutex);
        target = s.targetNumberFor(request->timeStamp(), playbackDuration());
        readerIndex = target + s.firstTick;
        // Frames behind the one on screen are on their way out: only those from it on count.
        const uint64_t shown = s.lastRendered ? s.numberOf(*s.lastRendered) : 0;
        Snapshot current;
        for (const auto& entry : frames) {
            FrameRef frame = asVideoFrame(entry);
            if (frame && s.numberOf(*frame) >= shown) {
                current.push_back(frame);
            }
        }
        found = s.frameForNumber(current, target);
        reader = s.pipeline ? s.pipeline->trackReader() : nullptr;
    }
    if (found || moved) {
        if (!finishScrubLookUp(request, found, frames, moved)) {
            s.searchInProgress = false; // the next refresh looks again
        }
        return;
    }
    if (!reader) {
        failScrubRequest(request);
        return;
    }
    // The move runs from the channel's queue, where no frame goes in or out meanwhile: the frames
    // buffered then are all of the old position, and the move's new seek epoch refuses every
    // frame decoded before it, so all frames admitted afterwards are of the new position. Once
    // the read head has moved the old ones go, which lets the reader refill the channel.
    std::shared_ptr<AVMAssetTrackChannel> channel;
    {
        std::lock_guard lock(s.mutex);
        channel = s.channel;
    }
    if (!channel) {
        failScrubRequest(request);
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
        reader->repositionReadHeadToFrameAtIndex(readerIndex, [weak, request, old](bool done) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->state_->frameQueue->async([weak, request, old, done] {
                if (auto player = weak.lock()) {
                    player->readHeadMoved(request, old, done);
                }
            });
        });
    });
}

void AVPVideoFramePlayer::readHeadMoved(const RequestRef& request, const std::vector<FrameRef>& oldFrames,
                                        bool moved)
{
    if (!moved) {
        failScrubRequest(request);
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->framesBeforeMove.assign(oldFrames.begin(), oldFrames.end());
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
        std::lock_guard lock(state_->mutex);
        reader = state_->pipeline ? state_->pipeline->trackReader() : nullptr;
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
        std::lock_guard lock(s.mutex);
        const uint64_t target = s.targetNumberFor(request->timeStamp(), playbackDuration());
        if (!found) {
            found = s.frameForNumber(frames, target);
        }
        if (!found && afterMove) {
            // The reader landed after the target (no frame there): the first frame it gave.
            for (const auto& entry : frames) {
                FrameRef frame = asVideoFrame(entry);
                if (frame && s.numberOf(*frame) > target && !s.fromBeforeMove(frame)) {
                    found = frame;
                    break;
                }
            }
        }
        if (found) {
            s.showFrame(*this, found);
            s.pausedLastRender = true; // resuming starts the clock from here
            stale = s.framesBefore(frames, s.numberOf(*found));
            s.endRequest(request);
        }
    }
    if (!found) {
        return false;
    }
    s.dequeue(stale);
    bool showBuffering = false;
    {
        std::lock_guard lock(s.mutex);
        showBuffering = s.pausedForBuffering;
    }
    s.deliver(showBuffering);
    callHandler(request, true);
    s.searchInProgress = false;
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
    RequestRef pending;
    {
        std::lock_guard lock(s.mutex);
        pending = s.pending;
    }
    // Before the first frame is on screen the refreshes start seeks, once the player is ready.
    if (!pending || !playerCanBeginPlayback() || s.searchInProgress.exchange(true)) {
        return;
    }
    if (!pauseRendering()) {
        forcePause();
    }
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
                    player->state_->searchInProgress = false; // later refreshes look again
                    return;
                }
            } else {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
}

void AVPVideoFramePlayer::failScrubRequest(const RequestRef& request)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->endRequest(request);
    }
    logf("Seek to {:.3f} s failed: the read head could not be moved", request->timeStamp());
    callHandler(request, false);
    state_->searchInProgress = false;
    carryOutPendingSeekSoon();
}

std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::pendingShuttleRequest() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pending;
}

std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::waitingShuttleRequest() const
{
    std::lock_guard lock(state_->mutex);
    return state_->waiting;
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
        std::lock_guard lock(s.mutex);
        const uint64_t current = s.currentNumber(playbackDuration());
        if (current == kNoFrame || current >= s.lastFrameNumber(playbackDuration())) {
            return;
        }
        FrameRef next;
        if (!s.pending) {
            for (const auto& entry : frames) {
                FrameRef frame = asVideoFrame(entry);
                if (frame && s.numberOf(*frame) > current) {
                    next = frame;
                    break;
                }
            }
        }
        if (next) {
            s.showFrame(*this, next);
            s.pausedLastRender = true; // resuming starts the clock from here
            stale = s.framesBefore(frames, s.numberOf(*next));
        } else {
            seekTo = s.timeLine().secondsOfFrame(current + 1);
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
    double seekTo = 0.0;
    {
        std::lock_guard lock(state_->mutex);
        const uint64_t current = state_->currentNumber(playbackDuration());
        if (current == kNoFrame || current == 0) {
            return;
        }
        seekTo = state_->timeLine().secondsOfFrame(current - 1);
    }
    updatePlaybackLocationToTimeStamp(seekTo, [](bool) {});
}

void AVPVideoFramePlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageHandler handler)
{
    const FrameRef frame = lastRenderedFrame();
    if (handler) {
        handler(frame ? frame->coreVideoCapableImage() : nullptr);
    }
}

void AVPVideoFramePlayer::takeSnapShotOfCurrentFrame()
{
    logLine("Snapshot Failed: Pellix failed to retrieve the requested snapshot.  Please try again.");
}

void AVPVideoFramePlayer::tiePlaybackToView(void*) {}

// --- rates and properties ---

AVMFramesPerSeconds AVPVideoFramePlayer::framesPerSeconds() const
{
    std::lock_guard lock(state_->mutex);
    return state_->framesPerSeconds;
}

void AVPVideoFramePlayer::setFramesPerSeconds(AVMFramesPerSeconds fps)
{
    std::lock_guard lock(state_->mutex);
    state_->framesPerSeconds = fps;
}

AVMVideoFrameRate AVPVideoFramePlayer::videoFrameRate() const
{
    std::lock_guard lock(state_->mutex);
    return state_->videoFrameRate;
}

void AVPVideoFramePlayer::setVideoFrameRate(AVMVideoFrameRate code)
{
    std::lock_guard lock(state_->mutex);
    state_->videoFrameRate = code;
}

AVMVideoFrameRate AVPVideoFramePlayer::playbackVideoFrameRate() const
{
    std::lock_guard lock(state_->mutex);
    return state_->playbackVideoFrameRate;
}

void AVPVideoFramePlayer::setPlaybackVideoFrameRate(AVMVideoFrameRate code)
{
    std::lock_guard lock(state_->mutex);
    state_->playbackVideoFrameRate = code;
    state_->playbackFPS = AVMFrameRate::fpsForVideoFrameRate(code);
    state_->globalScaleFactor = state_->playbackFPS.frames == 0 ? 1 : 600000 / state_->playbackFPS.frames;
}

AVMFramesPerSeconds AVPVideoFramePlayer::playbackFPS() const
{
    std::lock_guard lock(state_->mutex);
    return state_->playbackFPS;
}

uint64_t AVPVideoFramePlayer::globalScaleFactor() const
{
    std::lock_guard lock(state_->mutex);
    return state_->globalScaleFactor;
}

AVPTimeLine AVPVideoFramePlayer::timeLine() const
{
    std::lock_guard lock(state_->mutex);
    return state_->timeLine();
}

uint64_t AVPVideoFramePlayer::frameNumberForFrame(const AVMMediaFrame& frame) const
{
    std::lock_guard lock(state_->mutex);
    return state_->numberOf(frame);
}

double AVPVideoFramePlayer::presentationTimeForFrame(const AVMMediaFrame& frame) const
{
    std::lock_guard lock(state_->mutex);
    return state_->timeLine().secondsOfFrame(state_->numberOf(frame));
}

double AVPVideoFramePlayer::adjustedInTimeForFrame(const AVMMediaFrame& frame) const
{
    const double first = inTimeOfFirstFrame();
    return first > 0 ? frame.naturalInTime() - first : frame.naturalInTime();
}

std::shared_ptr<AVPVideoTimecodeDelegate> AVPVideoFramePlayer::timecodeDelegate() const
{
    std::lock_guard lock(state_->mutex);
    return state_->timecodeDelegate.lock();
}

void AVPVideoFramePlayer::setTimecodeDelegate(std::weak_ptr<AVPVideoTimecodeDelegate> delegate)
{
    std::lock_guard lock(state_->mutex);
    state_->timecodeDelegate = std::move(delegate);
}

std::shared_ptr<AVPVideoFrameRenderDelegate> AVPVideoFramePlayer::videoFrameRenderDelegate() const
{
    std::lock_guard lock(state_->mutex);
    return state_->renderDelegate.lock();
}

void AVPVideoFramePlayer::setVideoFrameRenderDelegate(std::weak_ptr<AVPVideoFrameRenderDelegate> delegate)
{
    std::lock_guard lock(state_->mutex);
    state_->renderDelegate = std::move(delegate);
}

std::shared_ptr<AVPVideoBufferingDelegate> AVPVideoFramePlayer::bufferingDelegate() const
{
    std::lock_guard lock(state_->mutex);
    return state_->bufferingDelegate.lock();
}

void AVPVideoFramePlayer::setBufferingDelegate(std::weak_ptr<AVPVideoBufferingDelegate> delegate)
{
    std::lock_guard lock(state_->mutex);
    state_->bufferingDelegate = std::move(delegate);
}

Size AVPVideoFramePlayer::videoDimensions() const
{
    std::lock_guard lock(state_->mutex);
    return state_->videoDimensions;
}

void AVPVideoFramePlayer::setVideoDimensions(Size size)
{
    std::lock_guard lock(state_->mutex);
    state_->videoDimensions = size;
}

std::shared_ptr<AVMAsset> AVPVideoFramePlayer::mediaAsset() const
{
    return nullptr;
}

std::shared_ptr<AVMAssetTrackIOPipeline> AVPVideoFramePlayer::videoTrackPipeline() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pipeline;
}

void AVPVideoFramePlayer::setVideoTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline)
{
    const auto track = pipeline ? pipeline->assetTrack() : nullptr;
    auto channel = track ? track->channelWithId(0) : nullptr;
    std::lock_guard lock(state_->mutex);
    state_->pipeline = pipeline;
    state_->channel = std::move(channel);
}

std::shared_ptr<AVMAssetTrackChannel> AVPVideoFramePlayer::videoChannel() const
{
    std::lock_guard lock(state_->mutex);
    return state_->channel;
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::firstFrame() const
{
    std::lock_guard lock(state_->mutex);
    return state_->firstFrame;
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastFrame() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastFrame;
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastRenderedFrame() const
{
    std::lock_guard lock(state_->mutex);
    return state_->lastRendered;
}

bool AVPVideoFramePlayer::videoFrameSearchInProgress() const
{
    return state_->searchInProgress.load();
}

bool AVPVideoFramePlayer::pausedLastRender() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pausedLastRender;
}

bool AVPVideoFramePlayer::firstTangibleFrameDisplayed() const
{
    std::lock_guard lock(state_->mutex);
    return state_->firstTangibleFrameDisplayed;
}

bool AVPVideoFramePlayer::findingFirstTangibleFrame() const
{
    std::lock_guard lock(state_->mutex);
    return state_->findingFirstTangibleFrame;
}

bool AVPVideoFramePlayer::pausedForBuffering() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pausedForBuffering;
}

double AVPVideoFramePlayer::clockTimeAtUnpause() const
{
    std::lock_guard lock(state_->mutex);
    return state_->clockTimeAtUnpause;
}

double AVPVideoFramePlayer::clockTimeAtLastPause() const
{
    std::lock_guard lock(state_->mutex);
    return state_->clockTimeAtLastPause;
}

double AVPVideoFramePlayer::renderOffset() const
{
    std::lock_guard lock(state_->mutex);
    return state_->renderOffset;
}

double AVPVideoFramePlayer::inTimeOfFirstFrame() const
{
    std::lock_guard lock(state_->mutex);
    return state_->inTimeOfFirstFrame;
}

std::shared_ptr<SerialQueue> AVPVideoFramePlayer::frameRetrievalQueue() const
{
    return state_->frameQueue;
}

} // namespace pellix
