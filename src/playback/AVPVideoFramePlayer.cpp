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
    player->playTrackPipeline(pipeline, videoDimensions);
    return player;
}

void AVPVideoFramePlayer::playTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                            Size videoDimensions)
{
    setVideoTrackPipeline(pipeline);
    const auto track = pipeline ? pipeline->assetTrack() : nullptr;
    const AVMFramesPerSeconds fps = track ? track->naturalFrameRate() : AVMFramesPerSeconds{};
    const AVMVideoFrameRate code = AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(fps);
    setFramesPerSeconds(fps);
    setVideoFrameRate(code);
    setPlaybackVideoFrameRate(code);
    setVideoDimensions(videoDimensions);
    setPlaybackLocation(0.0);
    setPlaybackDuration(track ? AVMTimeRangeSecondsRepresented(track->naturalTimeRange()) : 0.0);
}

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithFFMAssetTrackIOPipeline(
        const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline)
{
    const auto reader = pipeline ? pipeline->trackReader() : nullptr;
    const AVMTrackReaderFacts facts = reader ? reader->readerFacts() : AVMTrackReaderFacts{};
    // The size the picture is seen at: a picture turned a quarter is as wide as it is coded high.
    const bool sideways = facts.rotationDegrees % 180 == 90;
    const Size shown = sideways ? Size{facts.dimensions.height, facts.dimensions.width} : facts.dimensions;
    auto player = videoPlayerWithTrackPipeline(pipeline, shown);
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
    auto search = s.beginSearch();
    if (!search) {
        return;
    }
    const int64_t nowNs = timeStamp.hostTimeNs;
    const RequestRef pending = s.read(&State::pending);
    if (pending && !pauseRendering()) {
        forcePause();
    }
    if (!pauseRendering()) {
        presentWhilePlaying(nowNs);
    } else if (presentWhilePaused(nowNs, pending)) {
        search.handOver();
    }
}

bool AVPVideoFramePlayer::presentWhilePaused(int64_t nowNs, const RequestRef& pending)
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
        s.startHostNs = 0;
        if (s.preRollFrames > 0 && s.preRollSinceNs == 0) {
            s.preRollSinceNs = nowNs;
        }
        // A pre-roll that a tight picture budget keeps short ends after a while all the same.
        const bool preRollOver = s.preRollFrames > 0 && nowNs - s.preRollSinceNs > kPreRollLimitNs;
        if (s.pausedForBuffering && !pending && s.channel && s.pipeline &&
            (preRollOver || s.buffered(*this, s.preRollFrames))) {
            s.pausedForBuffering = false;
            s.preRollFrames = 0;
            buffered = true;
        }
        showBuffering = s.pausedForBuffering && s.preRollFrames == 0;
    }
    if (buffered) {
        const std::shared_ptr<AVPVideoBufferingDelegate> delegate = s.read(&State::bufferingDelegate).lock();
        if (delegate) {
            delegate->bufferingHasCompleted();
        }
    }
    if (pending) {
        locateFrameCorrespondingToScrubRequest(pending);
        return true;
    }
    catchUpWithTheLastFrameAtTheEnd();
    s.deliver(showBuffering);
    showFullPictureOfFrameOnScreen();
    return false;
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
            // From the host time playback was given, else from this refresh.
            const int64_t startNs = s.startHostNs > 0 ? std::exchange(s.startHostNs, 0) : nowNs;
            s.pausedLastRender = false;
            s.clockTimeAtUnpause = double(startNs) / 1e9;
            s.renderOffset = playbackLocation();
            s.clock.resume(startNs, s.resumeOffsetNs(*this));
        }
        const AVPTimeLine line = s.timeLine();
        const int64_t t = s.clock.presentationTimeNs(nowNs);
        if (t < s.clock.offsetNs()) {
            return; // not started yet: the frame on screen stays
        }
        double duration = playbackDuration();
        // A duration of 0 is unknown: the clip then ends where its frames do, not by the clock;
        // so does a clip whose data ends before its stated duration.
        if (s.framesRanOutAt(frames, line.frameAtNs(t))) {
            duration = s.endOfShownFrame();
            setPlaybackDuration(duration);
        }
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
                return; // the frame on screen still covers the clock
            }
            chosen = s.frameForNumber(frames, k);
            if (!chosen) {
                chosen = s.recentFrameNumbered(k); // playing on after steps back
            }
            if (chosen && chosen == s.lastRendered) {
                return; // held over a gap in the stream
            }
            if (chosen) {
                const uint64_t shownBefore = s.lastRendered ? s.numberOf(*s.lastRendered) : 0;
                const uint64_t number = s.numberOf(*chosen);
                ++s.framesShownPlaying;
                s.framesSkippedPlaying +=
                        s.lastRendered && number > shownBefore + 1 ? number - shownBefore - 1 : 0;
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
        return;
    }
    if (bufferingPause) {
        forcePause();
        logLine("Need to buffer");
    }
    s.dequeue(stale);
    s.deliver(bufferingPause);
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

void AVPVideoFramePlayer::playMediaAtHostTime(int64_t hostTimeNs)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->startHostNs = hostTimeNs;
    }
    playMediaAtNormalForwardRate();
}

void AVPVideoFramePlayer::followSinkClock(std::shared_ptr<const AVPSinkClockFollower> sinkClock)
{
    std::lock_guard lock(state_->mutex);
    state_->clock.follow(std::move(sinkClock));
}

double AVPVideoFramePlayer::frameStartForTimeStamp(double timeStamp) const
{
    std::lock_guard lock(state_->mutex);
    const AVPTimeLine line = state_->timeLine();
    if (!line.isValid()) {
        return timeStamp;
    }
    return line.secondsOfFrame(state_->targetNumberFor(timeStamp, playbackDuration()));
}

double AVPVideoFramePlayer::presentationTimeAtHostTime(int64_t hostTimeNs) const
{
    std::lock_guard lock(state_->mutex);
    if (pauseRendering() || state_->pausedLastRender) {
        return playbackLocation();
    }
    // Before a start at a later host time, where it will start.
    return double(std::max(state_->clock.presentationTimeNs(hostTimeNs), state_->clock.offsetNs())) / 1e9;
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
