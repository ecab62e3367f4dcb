#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/time/AVMTimeRange.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPSnapshotFile.h"

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::RequestRef;
using frameplayer::Snapshot;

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

std::shared_ptr<AVPVideoFramePlayer>
AVPVideoFramePlayer::videoPlayerWithTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                                  Size videoDimensions)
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
        const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline)
{
    const auto reader = pipeline ? pipeline->trackReader() : nullptr;
    const AVMTrackReaderFacts facts = reader ? reader->readerFacts() : AVMTrackReaderFacts{};
    auto player = videoPlayerWithTrackPipeline(pipeline, facts.dimensions);
    if (!facts.opened) {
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
        if (s.pausedForBuffering && !pending && s.channel && s.pipeline) {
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
        // A duration of 0 is unknown: the clip then ends where its frames do, not by the clock.
        if (duration > 0 && t >= AVPTimeLine::nanosecondsForSeconds(duration)) {
            reachedEnd = true;
            if (!s.lastFrame) {
                s.lastFrame = s.lastRendered;
            }
            setPlaybackLocation(duration);
            postEnd = !s.endReported && !s.pending;
            s.endReported = s.endReported || postEnd;
        } else {
            const uint64_t k = line.frameAtNs(t);
            if (s.lastRendered && s.numberOf(*s.lastRendered) == k) {
                s.searchInProgress = false; // the frame on screen still covers the clock
                return;
            }
            chosen = s.frameForNumber(frames, k);
            if (!chosen) {
                chosen = s.recentFrameNumbered(k); // playing on after steps back
            }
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
        const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
        const std::shared_ptr<AVMAssetTrackChannel>& channel)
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

// --- snapshots ---

void AVPVideoFramePlayer::takeSnapShotOfCurrentFrame()
{
    const std::weak_ptr<AVPPlayer> weakSelf = weak_from_this();
    const auto* object = static_cast<const AVPPlayer*>(this);
    GlobalQueue::shared().async([weakSelf, object] {
        std::shared_ptr<AVMImage> image;
        if (auto self = std::static_pointer_cast<AVPVideoFramePlayer>(weakSelf.lock())) {
            self->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
                    [&](auto shown) { image = std::move(shown); });
        }
        if (AVPSnapshotFile::saveImage(image)) {
            return;
        }
        logLine("Snapshot Failed: Pellix failed to retrieve the requested snapshot.  Please try again.");
        NotificationCenter::defaultCenter().post(kAVPSnapshotFailedMessage, object);
    });
}

} // namespace pellix
