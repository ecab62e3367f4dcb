/*
 * Shows the frames of a track pipeline in step with the display's clock. Each tick enters through
 * requestVideoFrameCorrespondingToClockTimeStamp(), which holds back until enough frames are
 * queued and a first frame has been shown, then takes either the playing or the paused path.
 * Seeking, steps and play are left to three helpers built on the player and one state object,
 * whose mutex guards what they share. Pictures are delivered and the buffering delegate is told
 * only after the locked sections here have ended.
 */
#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/time/AVMTimeRange.h"
#include "playback/AVPFrameSeeking.h"
#include "playback/AVPFrameSteps.h"
#include "playback/AVPPlayTimePresentation.h"

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::RequestRef;
using frameplayer::Snapshot;

// Members are initialised in the order the class declares them, so state_ must be declared before
// the helpers that dereference it, and seeking_ before steps_.
AVPVideoFramePlayer::AVPVideoFramePlayer()
    : state_(std::make_shared<State>()), seeking_(std::make_unique<AVPFrameSeeking>(*this, *state_)),
      steps_(std::make_unique<AVPFrameSteps>(*this, *state_, *seeking_)),
      playing_(std::make_unique<AVPPlayTimePresentation>(*this, *state_))
{
}

AVPVideoFramePlayer::~AVPVideoFramePlayer()
{
    // The requests are taken out under the lock, but their handlers run after it is released, so a
    // handler does not run with the player's mutex held. Both are told false, as neither was
    // finished.
    std::pair<RequestRef, RequestRef> requests;
    {
        MutexLock lock(state_->locked.mutex);
        requests = state_->seeks.takeAll();
    }
    auto& [pending, waiting] = requests;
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
    // A missing pipeline or track still configures the player, with a default rate and a duration
    // of 0.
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
    // Coded as 1920 by 1080 with a rotation of 90 or 270 degrees, the picture is shown as 1080 by
    // 1920.
    const Size shown = sideways ? Size{facts.dimensions.height, facts.dimensions.width} : facts.dimensions;
    auto player = videoPlayerWithTrackPipeline(pipeline, shown);
    // The common factory has already taken a duration from the track, so this has to come after it
    // to override that value.
    if (!facts.opened) {
        player->setPlaybackDuration(0.0);
    }
    return player;
}

// The factories from here to the presentation part use the size as given. Unlike the one above,
// they apply no rotation and do not clear the duration of a reader that failed to open, so callers
// pass the size to be shown.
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
        MutexLock lock(s.locked.mutex);
        if (s.locked.renderDelegate.expired() || s.locked.videoFrameRate == 0) {
            return;
        }
        // These copies keep the pipeline and channel alive for the rest of the tick, even if the
        // player is given others once the lock is released.
        pipeline = s.locked.pipeline;
        channel = s.locked.channel;
    }
    if (!playerCanBeginPlayback()) {
        setPlayerCanBeginPlayback(
                allVideoPlaybackMechanismsAreConfigured(pipeline, channel, timeStamp.hostTimeNs));
        if (!playerCanBeginPlayback()) {
            return;
        }
    }
    // Applies on each tick, also once playback could begin: while the channel's count is below
    // what the pipeline asks for, nothing further is done.
    if (!pipeline || !channel ||
        channel->totalEnqueuedMediaFrames() < pipeline->mediaFramesNeededForSmoothPlayback()) {
        return;
    }
    auto search = s.beginSearch();
    if (!search) {
        return;
    }
    const int64_t nowNs = timeStamp.hostTimeNs;
    const RequestRef pending = s.seeks.pending();
    // Requests are carried out on the paused path, so a seek that arrives during play pauses the
    // player first. The flag is read again below, which lets this same tick go on to the request.
    if (pending && !pauseRendering()) {
        forcePause();
    }
    if (!pauseRendering()) {
        playing_->presentWhilePlaying(nowNs);
    } else if (presentWhilePaused(nowNs, pending)) {
        // True means that a pending request was passed on to be located, so the search goes on
        // with it beyond this call.
        search.handOver();
    }
}

// Handles one tick while paused. Under the lock it updates the clocks and decides whether a wait
// for frames is over; after that it drops stale frames, tells the delegate, and either starts
// locating the pending request or refreshes the picture. Only the request case returns true.
bool AVPVideoFramePlayer::presentWhilePaused(int64_t nowNs, const RequestRef& pending)
{
    State& s = *state_;
    bool buffered = false;
    bool showBuffering = false;
    // Waiting for frames in play, the frames decoded for the time the clock ran past are dropped:
    // play goes on from where it stopped.
    const bool waitingInPlay = s.locked.read(&State::Locked::buffering).showsGraphic();
    const Snapshot frames = waitingInPlay && !pending ? s.snapshot() : Snapshot{};
    std::vector<FrameRef> stale;
    {
        MutexLock lock(s.locked.mutex);
        // The flag is still unset on the first paused tick, so the start hold is ended once per
        // pause and playTime learns that the pause has just begun.
        const bool justPaused = !s.locked.pausedLastRender;
        if (justPaused) {
            s.locked.pausedLastRender = true;
            s.locked.endStartHold();
        }
        s.playTime.paused(nowNs, justPaused);
        AVPBufferingPause& buffering = s.locked.buffering;
        // Waiting for frames in play, the reader may still leave out what lies behind the place
        // play goes on from.
        const uint64_t here = s.locked.timeLine().frameAtSeconds(playbackLocation());
        AVPPlayTimePresentation::tellReaderClock(s.locked,
                                                 waitingInPlay ? std::optional(here) : std::nullopt);
        const bool preRollOver = buffering.preRollOverAt(nowNs);
        // With a request pending the wait is not ended here, because the request is about to move
        // the location those frames were buffered for.
        if (buffering.active() && !pending && s.locked.channel && s.locked.pipeline) {
            stale = s.locked.framesBefore(frames, s.locked.timeLine().frameAtSeconds(playbackLocation()));
            AVPBufferingPause::Decoded decoded = s.locked.decoded(*this);
            // The stale frames are dequeued only further down, so they are taken off the count
            // here: 12 decoded with 5 stale leave 7 to compare with the number wanted. The minimum
            // keeps the result from going below zero.
            decoded.frames -= std::min<uint64_t>(decoded.frames, stale.size());
            // The end of the pre-roll is enough by itself, so a slow decoder cannot hold up the
            // start for good.
            if (preRollOver || decoded.enoughFor(buffering.framesWanted())) {
                buffering.endForStart();
                buffered = true;
            }
        }
        // Read after the wait may have ended, so the picture delivered below matches the new
        // state.
        showBuffering = buffering.showsGraphic();
    }
    s.dequeue(stale);
    if (buffered) {
        const std::shared_ptr<AVPVideoBufferingDelegate> delegate =
                s.locked.read(&State::Locked::bufferingDelegate).lock();
        // Called outside the locked section above, so the delegate can call back into the player,
        // for instance to resume it.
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

bool AVPVideoFramePlayer::allVideoPlaybackMechanismsAreConfigured(
        const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
        const std::shared_ptr<AVMAssetTrackChannel>& channel, int64_t nowNs)
{
    if (!pipeline || !channel) {
        return false;
    }
    if (channel->totalEnqueuedMediaFrames() < pipeline->mediaFramesNeededForSmoothPlayback()) {
        return false;
    }
    State& s = *state_;
    {
        MutexLock lock(s.locked.mutex);
        if (s.locked.firstTangibleFrameDisplayed) {
            return true;
        }
    }
    // This tick may show the first frame, yet the answer stays false; a later tick finds the flag
    // set and lets playback begin.
    attemptToLocateIndexOfFirstTangibleFrame(nowNs);
    return false;
}

void AVPVideoFramePlayer::attemptToLocateIndexOfFirstTangibleFrame(int64_t nowNs)
{
    State& s = *state_;
    const Snapshot frames = s.snapshot();
    {
        MutexLock lock(s.locked.mutex);
        // Checked again because the caller released the mutex after its own check.
        if (s.locked.firstTangibleFrameDisplayed) {
            return;
        }
        FrameRef first;
        for (const auto& entry : frames) {
            // Entries that are not video frames are skipped. If there are none but those, nothing
            // is recorded and a later tick tries again.
            if ((first = asVideoFrame(entry))) {
                break;
            }
        }
        if (!first) {
            return;
        }
        s.locked.firstFrame = first;
        s.locked.firstTick = naturalTickOfFrame(*first);
        s.locked.inTimeOfFirstFrame =
                first->naturalInTime() > 0 ? first->naturalInTime() : kFirstFrameStartsAtZero;
        s.locked.showFrame(*this, first);
        // Set in the same locked section as the first frame, its tick and its in time, so code
        // that sees the flag under the mutex also finds those filled in.
        s.locked.firstTangibleFrameDisplayed = true;
        s.locked.firstPictureNs = nowNs;
    }
    s.deliver(false);
}

void AVPVideoFramePlayer::playMediaAtHostTime(int64_t hostTimeNs)
{
    // The start time must be in place before play begins, since a display tick on another thread
    // could otherwise run without it.
    state_->playTime.startAtHostTime(hostTimeNs);
    playMediaAtNormalForwardRate();
}

// Pausing during a wait for frames also has to settle where playback stands. The place is worked
// out while the buffering state is still intact, then that state is ended, the base class pauses,
// and only then does the seek go out, with the mutex released.
void AVPVideoFramePlayer::forcePause()
{
    std::optional<double> seekTo;
    {
        MutexLock lock(state_->locked.mutex);
        AVPPlayTimePresentation::tellReaderClock(state_->locked, std::nullopt);
        if (state_->locked.buffering.active()) {
            seekTo = AVPFrameSeeking::frameWherePlayWaited(state_->locked, *this,
                                                           state_->seeks.pending() != nullptr);
            state_->locked.buffering.end();
            state_->locked.endStartHold(); // the pre-roll's frames are not wanted any more
        }
    }
    AVPPlayer::forcePause();
    if (seekTo) {
        // The handler does nothing, since no caller is waiting for this seek.
        updatePlaybackLocationToTimeStamp(*seekTo, [](bool) {});
    }
}

void AVPVideoFramePlayer::followSinkClock(std::shared_ptr<const AVPSinkClockFollower> sinkClock)
{
    state_->playTime.followSinkClock(std::move(sinkClock));
}

bool AVPVideoFramePlayer::suppressPlayback()
{
    return false;
}

} // namespace pellix
