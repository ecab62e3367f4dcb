#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/time/AVMTimeRange.h"
#include "playback/AVPPlaybackConstants.h"

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::RequestRef;
using frameplayer::Snapshot;

namespace {

// The decoded frames (video frames in channel order) by number, and the frame on screen among them.
AVPPlayTimeFrameChoice::Decoded numberedFrames(const frameplayer::LockedState& locked,
                                               const std::vector<FrameRef>& decoded) REQUIRES(locked.mutex)
{
    AVPPlayTimeFrameChoice::Decoded numbered;
    for (const FrameRef& frame : decoded) {
        if (frame == locked.lastRendered) {
            numbered.shownIndex = numbered.numbers.size();
        }
        numbered.numbers.push_back(locked.numberOf(*frame));
    }
    if (locked.lastRendered) {
        numbered.shown = locked.numberOf(*locked.lastRendered);
    }
    return numbered;
}

bool readerAtEndOfMedia(const frameplayer::LockedState& locked) REQUIRES(locked.mutex)
{
    const auto reader = locked.pipeline ? locked.pipeline->trackReader() : nullptr;
    return reader && reader->endOfMediaReached();
}

} // namespace

AVPVideoFramePlayer::AVPVideoFramePlayer() : state_(std::make_shared<State>()) {}

AVPVideoFramePlayer::~AVPVideoFramePlayer()
{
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
        MutexLock lock(s.locked.mutex);
        if (s.locked.renderDelegate.expired() || s.locked.videoFrameRate == 0) {
            return;
        }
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
    // Waiting for frames in play, the frames decoded for the time the clock ran past are dropped:
    // play goes on from where it stopped.
    const bool waitingInPlay = s.locked.read(&State::Locked::buffering).showsGraphic();
    const Snapshot frames = waitingInPlay && !pending ? s.snapshot() : Snapshot{};
    std::vector<FrameRef> stale;
    {
        MutexLock lock(s.locked.mutex);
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
        s.locked.tellReaderClock(waitingInPlay ? std::optional(here) : std::nullopt);
        const bool preRollOver = buffering.preRollOverAt(nowNs);
        if (buffering.active() && !pending && s.locked.channel && s.locked.pipeline) {
            stale = s.locked.framesBefore(frames, s.locked.timeLine().frameAtSeconds(playbackLocation()));
            AVPBufferingPause::Decoded decoded = s.locked.decoded(*this);
            decoded.frames -= std::min<uint64_t>(decoded.frames, stale.size());
            if (preRollOver || decoded.enoughFor(buffering.framesWanted())) {
                buffering.endForStart();
                buffered = true;
            }
        }
        showBuffering = buffering.showsGraphic();
    }
    s.dequeue(stale);
    if (buffered) {
        const std::shared_ptr<AVPVideoBufferingDelegate> delegate =
                s.locked.read(&State::Locked::bufferingDelegate).lock();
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
    const std::vector<FrameRef> decoded = frameplayer::videoFramesOf(frames);
    bool reachedEnd = false;
    bool postEnd = false;
    std::vector<FrameRef> stale;
    bool bufferingPause = false;
    {
        MutexLock lock(s.locked.mutex);
        AVPPlayTimeFrameChoice::Decoded numbered = numberedFrames(s.locked, decoded);
        if (s.locked.pausedLastRender) {
            s.locked.pausedLastRender = false;
            s.locked.firstPictureNs = 0;
            s.playTime.playStarts(nowNs, s.locked.timeLine(), playbackLocation(), numbered.shown.value_or(0));
        }
        s.playTime.followArrivals(numbered.numbers, nowNs);
        const AVPFrameChoice choice = s.playTime.frameChoice(nowNs, s.locked.timeLine(), playbackDuration(),
                                                             std::move(numbered), readerAtEndOfMedia(s.locked));
        if (choice.clockNs >= choice.clockStartNs) {
            const uint64_t k = choice.timeLine.frameAtNs(choice.clockNs);
            s.playTime.reached(k);
            s.locked.tellReaderClock(choice.frameWantedAt(k));
        }
        const AVPFrameChoice::Outcome outcome = choice.choose();
        if (outcome.durationShortened) {
            setPlaybackDuration(outcome.duration);
        }
        FrameRef chosen;
        switch (outcome.action) {
        case AVPFrameChoice::Action::Keep:
            return;
        case AVPFrameChoice::Action::End:
            reachedEnd = true;
            if (!s.locked.lastFrame) {
                s.locked.lastFrame = s.locked.lastRendered;
            }
            setPlaybackLocation(outcome.duration);
            postEnd = !s.locked.endReported && !s.seeks.pending();
            s.locked.endReported = s.locked.endReported || postEnd;
            break;
        case AVPFrameChoice::Action::ShowBuffered:
            chosen = decoded[outcome.index];
            break;
        case AVPFrameChoice::Action::NotDecoded:
            chosen = s.recentFrameNumbered(outcome.number); // playing on after steps back
            if (!chosen) { // the frames decoded too late to show go; the one on screen stays
                stale = s.locked.framesBefore(frames, outcome.number);
                std::erase(stale, s.locked.lastRendered);
            }
            bufferingPause = !chosen && outcome.pauseForBuffering;
            if (bufferingPause) {
                s.locked.buffering.beginInPlay();
                // The picture stops where the clock stands, as the sound does, and both go on
                // from there: the frames the clock ran past meanwhile are dropped.
                setPlaybackLocation(double(s.playTime.presentationTimeNs(nowNs)) / 1e9);
            }
            break;
        }
        if (reachedEnd || outcome.number >= s.locked.startHoldEnd) {
            s.locked.endStartHold(); // the pre-roll's frames are played
        }
        if (chosen) {
            s.playTime.shownPlaying(outcome.passedOver);
            s.locked.showFrame(*this, chosen);
            stale = s.locked.framesBefore(frames, outcome.number);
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
    s.dequeue(stale);
    if (bufferingPause) {
        AVPPlayer::forcePause(); // the wait stays: it asks for play once the frames are in
        logLine("Need to buffer");
    }
    s.deliver(bufferingPause);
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
    attemptToLocateIndexOfFirstTangibleFrame(nowNs);
    return false;
}

void AVPVideoFramePlayer::attemptToLocateIndexOfFirstTangibleFrame(int64_t nowNs)
{
    State& s = *state_;
    const Snapshot frames = s.snapshot();
    {
        MutexLock lock(s.locked.mutex);
        if (s.locked.firstTangibleFrameDisplayed) {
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
        s.locked.firstFrame = first;
        s.locked.firstTick = naturalTickOfFrame(*first);
        s.locked.inTimeOfFirstFrame =
                first->naturalInTime() > 0 ? first->naturalInTime() : kFirstFrameStartsAtZero;
        s.locked.showFrame(*this, first);
        s.locked.firstTangibleFrameDisplayed = true;
        s.locked.firstPictureNs = nowNs;
    }
    s.deliver(false);
}

void AVPVideoFramePlayer::playMediaAtHostTime(int64_t hostTimeNs)
{
    state_->playTime.startAtHostTime(hostTimeNs);
    playMediaAtNormalForwardRate();
}

void AVPVideoFramePlayer::forcePause()
{
    std::optional<double> seekTo;
    {
        MutexLock lock(state_->locked.mutex);
        state_->locked.tellReaderClock(std::nullopt);
        if (state_->locked.buffering.active()) {
            seekTo = state_->locked.frameWherePlayWaited(*this, state_->seeks.pending() != nullptr);
            state_->locked.buffering.end();
            state_->locked.endStartHold(); // the pre-roll's frames are not wanted any more
        }
    }
    AVPPlayer::forcePause();
    if (seekTo) {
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
