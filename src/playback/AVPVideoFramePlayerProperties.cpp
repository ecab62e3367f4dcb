/*
 * Gives callers on any thread access to the player's rates, size, pipeline, delegates and shown
 * frames, and turns frames and host times into positions on the clip's time line. Single fields go
 * through read() and write() of the locked state, while methods that combine several fields hold
 * its mutex across the whole calculation so that the values belong together. The play-time
 * counters and clock readings come from playTime instead. The one method here that steers playback
 * is the check made before a start, which either lets play begin or starts a wait for decoded
 * frames.
 */
#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

#include <algorithm>

namespace pellix {

AVMFramesPerSeconds AVPVideoFramePlayer::framesPerSeconds() const
{
    return state_->locked.read(&State::Locked::framesPerSeconds);
}

// This rate drives the time line only while its rate code matches the playback rate code;
// otherwise timeLine() runs at playbackFPS.
void AVPVideoFramePlayer::setFramesPerSeconds(AVMFramesPerSeconds fps)
{
    state_->locked.write(&State::Locked::framesPerSeconds, fps);
}

AVMVideoFrameRate AVPVideoFramePlayer::videoFrameRate() const
{
    return state_->locked.read(&State::Locked::videoFrameRate);
}

// Leaves the time line alone, which is built from framesPerSeconds and the playback rate, not from
// this code.
void AVPVideoFramePlayer::setVideoFrameRate(AVMVideoFrameRate code)
{
    state_->locked.write(&State::Locked::videoFrameRate, code);
}

AVMVideoFrameRate AVPVideoFramePlayer::playbackVideoFrameRate() const
{
    return state_->locked.read(&State::Locked::playbackVideoFrameRate);
}

void AVPVideoFramePlayer::setPlaybackVideoFrameRate(AVMVideoFrameRate code)
{
    // The code, its rate and the scale factor change under one lock, so no reader pairs a new rate
    // with an old factor. A rate of zero frames gives factor 1 instead of a division by zero; 24
    // frames give 600000 / 24 = 25000.
    MutexLock lock(state_->locked.mutex);
    state_->locked.playbackVideoFrameRate = code;
    state_->locked.playbackFPS = AVMFrameRate::fpsForVideoFrameRate(code);
    state_->locked.globalScaleFactor =
            state_->locked.playbackFPS.frames == 0 ? 1 : 600000 / state_->locked.playbackFPS.frames;
}

AVMFramesPerSeconds AVPVideoFramePlayer::playbackFPS() const
{
    return state_->locked.read(&State::Locked::playbackFPS);
}

uint64_t AVPVideoFramePlayer::globalScaleFactor() const
{
    return state_->locked.read(&State::Locked::globalScaleFactor);
}

AVPTimeLine AVPVideoFramePlayer::timeLine() const
{
    MutexLock lock(state_->locked.mutex);
    return state_->locked.timeLine();
}

uint64_t AVPVideoFramePlayer::frameNumberForFrame(const AVMMediaFrame& frame) const
{
    // A frame stamped before the first tick counts as 0 rather than wrapping round: with firstTick
    // 10, tick 14 is frame 4 and tick 7 is frame 0.
    MutexLock lock(state_->locked.mutex);
    return state_->locked.numberOf(frame);
}

double AVPVideoFramePlayer::presentationTimeForFrame(const AVMMediaFrame& frame) const
{
    // One lock covers both the time line and the first tick, so a rate change cannot fall between
    // numbering the frame and timing it.
    MutexLock lock(state_->locked.mutex);
    return state_->locked.timeLine().secondsOfFrame(state_->locked.numberOf(frame));
}

double AVPVideoFramePlayer::adjustedInTimeForFrame(const AVMMediaFrame& frame) const
{
    // kFirstFrameStartsAtZero is negative, so the test above 0 also keeps that marker out of the
    // subtraction. With a first frame at 0.5 s, a frame at 2.0 s gives 1.5 s.
    const double first = inTimeOfFirstFrame();
    return first > 0 ? frame.naturalInTime() - first : frame.naturalInTime();
}

std::shared_ptr<AVPVideoTimecodeDelegate> AVPVideoFramePlayer::timecodeDelegate() const
{
    // The weak reference is turned into a strong one: null once the delegate is gone, otherwise it
    // stays alive for as long as the caller holds the result.
    return state_->locked.read(&State::Locked::timecodeDelegate).lock();
}

void AVPVideoFramePlayer::setTimecodeDelegate(std::weak_ptr<AVPVideoTimecodeDelegate> delegate)
{
    state_->locked.write(&State::Locked::timecodeDelegate, std::move(delegate));
}

std::shared_ptr<AVPVideoFrameRenderDelegate> AVPVideoFramePlayer::videoFrameRenderDelegate() const
{
    return state_->locked.read(&State::Locked::renderDelegate).lock();
}

void AVPVideoFramePlayer::setVideoFrameRenderDelegate(std::weak_ptr<AVPVideoFrameRenderDelegate> delegate)
{
    state_->locked.write(&State::Locked::renderDelegate, std::move(delegate));
}

std::shared_ptr<AVPVideoBufferingDelegate> AVPVideoFramePlayer::bufferingDelegate() const
{
    return state_->locked.read(&State::Locked::bufferingDelegate).lock();
}

void AVPVideoFramePlayer::setBufferingDelegate(std::weak_ptr<AVPVideoBufferingDelegate> delegate)
{
    state_->locked.write(&State::Locked::bufferingDelegate, std::move(delegate));
}

Size AVPVideoFramePlayer::videoDimensions() const
{
    return state_->locked.read(&State::Locked::videoDimensions);
}

void AVPVideoFramePlayer::setVideoDimensions(Size size)
{
    state_->locked.write(&State::Locked::videoDimensions, size);
}

std::shared_ptr<AVMAsset> AVPVideoFramePlayer::mediaAsset() const
{
    return nullptr;
}

std::shared_ptr<AVMAssetTrackIOPipeline> AVPVideoFramePlayer::videoTrackPipeline() const
{
    return state_->locked.read(&State::Locked::pipeline);
}

void AVPVideoFramePlayer::setVideoTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline)
{
    // The channel is looked up before the mutex is taken, then stored together with its pipeline
    // so that readers find a matching pair. A null pipeline, or one without a track, leaves the
    // channel null. Rates, size and the frames already shown are not reset here.
    const auto track = pipeline ? pipeline->assetTrack() : nullptr;
    auto channel = track ? track->channelWithId(0) : nullptr;
    MutexLock lock(state_->locked.mutex);
    state_->locked.pipeline = pipeline;
    state_->locked.channel = std::move(channel);
}

std::shared_ptr<AVMAssetTrackChannel> AVPVideoFramePlayer::videoChannel() const
{
    return state_->locked.read(&State::Locked::channel);
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::firstFrame() const
{
    return state_->locked.read(&State::Locked::firstFrame);
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastFrame() const
{
    return state_->locked.read(&State::Locked::lastFrame);
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastRenderedFrame() const
{
    return state_->locked.read(&State::Locked::lastRendered);
}

uint64_t AVPVideoFramePlayer::framesShownPlaying() const
{
    return state_->playTime.framesShownPlaying();
}

uint64_t AVPVideoFramePlayer::framesSkippedPlaying() const
{
    return state_->playTime.framesSkippedPlaying();
}

bool AVPVideoFramePlayer::videoFrameSearchInProgress() const
{
    // Read without the mutex, so it may change independently of the locked fields.
    return state_->searchInProgress.load();
}

bool AVPVideoFramePlayer::pausedLastRender() const
{
    return state_->locked.read(&State::Locked::pausedLastRender);
}

bool AVPVideoFramePlayer::firstTangibleFrameDisplayed() const
{
    return state_->locked.read(&State::Locked::firstTangibleFrameDisplayed);
}

bool AVPVideoFramePlayer::findingFirstTangibleFrame() const
{
    return state_->locked.read(&State::Locked::findingFirstTangibleFrame);
}

bool AVPVideoFramePlayer::pausedForBuffering() const
{
    MutexLock lock(state_->locked.mutex);
    return state_->locked.buffering.active();
}

// Decides and prepares under one lock, so a seek's or refresh's change to the locked state cannot
// slip in between judging the buffered frames and beginning the wait.
bool AVPVideoFramePlayer::readyToPlayOrPreRoll()
{
    State& s = *state_;
    MutexLock lock(s.locked.mutex);
    if (s.locked.buffering.active()) {
        // A wait already running is left as it is; asking again neither restarts it nor extends
        // its time limit.
        return false;
    }
    // The wait for this start's frames is over (it asked for this play).
    if (s.locked.buffering.takeStartReady() || !s.locked.channel || !s.locked.pipeline ||
        s.locked.bufferingDelegate.expired()) {
        // Beyond this point channel and pipeline are both set, which holdFramesForStart and
        // decoded rely on when they dereference them. Without a living delegate nobody could be
        // told to play later, so play is allowed at once.
        return true;
    }
    // A seek under way ends in a paused frame of its own, which would stop a play begun now: play
    // starts from that frame once the frames after it are decoded.
    const RequestRef newestSeek = s.seeks.newest();
    const bool behindSeek = newestSeek != nullptr;
    // The hold comes before the count because decoded() also reads the pipeline's frame limit. It
    // runs from the seek's target if there is one: a start at frame 100 holds until frame 100 +
    // kPreRollFrames.
    s.locked.holdFramesForStart(*this, newestSeek);
    // Behind a seek the buffered frames are not counted, since they are measured from the present
    // location and not from the seek's target.
    if (!behindSeek && s.locked.decoded(*this).enoughFor(kPreRollFrames)) {
        return true;
    }
    // The first start's pre-roll has run since the first picture showed.
    s.locked.buffering.beginPreRoll(behindSeek, behindSeek ? 0 : s.locked.firstPictureNs);
    return false;
}

int64_t AVPVideoFramePlayer::firstPictureHostNs() const
{
    return state_->locked.read(&State::Locked::firstPictureNs);
}

double AVPVideoFramePlayer::clockTimeAtUnpause() const
{
    return state_->playTime.clockTimeAtUnpause();
}

double AVPVideoFramePlayer::clockTimeAtLastPause() const
{
    return state_->playTime.clockTimeAtLastPause();
}

double AVPVideoFramePlayer::renderOffset() const
{
    return state_->playTime.renderOffset();
}

double AVPVideoFramePlayer::inTimeOfFirstFrame() const
{
    return state_->locked.read(&State::Locked::inTimeOfFirstFrame);
}

std::shared_ptr<SerialQueue> AVPVideoFramePlayer::frameRetrievalQueue() const
{
    return state_->frameQueue;
}

// The time is clamped to the clip's last frame when the duration is known. At 25 frames per second
// and 10 s, 1.05 s falls in frame 26 and gives 1.04 s, while 12 s gives frame 249, at 9.96 s.
double AVPVideoFramePlayer::frameStartForTimeStamp(double timeStamp) const
{
    MutexLock lock(state_->locked.mutex);
    const AVPTimeLine line = state_->locked.timeLine();
    if (!line.isValid()) {
        return timeStamp;
    }
    return line.secondsOfFrame(state_->locked.targetNumberFor(timeStamp, playbackDuration()));
}

double AVPVideoFramePlayer::presentationTimeAtHostTime(int64_t hostTimeNs) const
{
    MutexLock lock(state_->locked.mutex);
    // pausedLastRender covers the gap after a resume in which no refresh has yet set the clock
    // going; the location is the right answer until then. If play from 4.0 s is due to start 0.1 s
    // after the host time asked for, the maximum below gives 4.0 s and not 3.9 s.
    if (pauseRendering() || state_->locked.pausedLastRender) {
        return playbackLocation();
    }
    // Before a start at a later host time, where it will start.
    return double(std::max(state_->playTime.presentationTimeNs(hostTimeNs),
                           state_->playTime.clockOffsetNs())) /
           1e9;
}

double AVPVideoFramePlayer::playbackFrameRate()
{
    // Uses the clip's own rate code, so a different playback rate does not change the result. Code
    // 0 and a zero timescale both yield 0.0, which keeps the division defined.
    const AVMVideoFrameRate code = videoFrameRate();
    if (code == 0) {
        return 0.0;
    }
    const CMTime rate = AVMFrameRate::nonNTSCFramesPerSecondsForFrameRate(code);
    return rate.timescale == 0 ? 0.0 : double(rate.value) / double(rate.timescale);
}

} // namespace pellix
