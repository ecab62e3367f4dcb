#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

namespace pellix {

AVMFramesPerSeconds AVPVideoFramePlayer::framesPerSeconds() const
{
    return state_->read(&State::framesPerSeconds);
}

void AVPVideoFramePlayer::setFramesPerSeconds(AVMFramesPerSeconds fps)
{
    state_->write(&State::framesPerSeconds, fps);
}

AVMVideoFrameRate AVPVideoFramePlayer::videoFrameRate() const
{
    return state_->read(&State::videoFrameRate);
}

void AVPVideoFramePlayer::setVideoFrameRate(AVMVideoFrameRate code)
{
    state_->write(&State::videoFrameRate, code);
}

AVMVideoFrameRate AVPVideoFramePlayer::playbackVideoFrameRate() const
{
    return state_->read(&State::playbackVideoFrameRate);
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
    return state_->read(&State::playbackFPS);
}

uint64_t AVPVideoFramePlayer::globalScaleFactor() const
{
    return state_->read(&State::globalScaleFactor);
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
    return state_->read(&State::timecodeDelegate).lock();
}

void AVPVideoFramePlayer::setTimecodeDelegate(std::weak_ptr<AVPVideoTimecodeDelegate> delegate)
{
    state_->write(&State::timecodeDelegate, std::move(delegate));
}

std::shared_ptr<AVPVideoFrameRenderDelegate> AVPVideoFramePlayer::videoFrameRenderDelegate() const
{
    return state_->read(&State::renderDelegate).lock();
}

void AVPVideoFramePlayer::setVideoFrameRenderDelegate(std::weak_ptr<AVPVideoFrameRenderDelegate> delegate)
{
    state_->write(&State::renderDelegate, std::move(delegate));
}

std::shared_ptr<AVPVideoBufferingDelegate> AVPVideoFramePlayer::bufferingDelegate() const
{
    return state_->read(&State::bufferingDelegate).lock();
}

void AVPVideoFramePlayer::setBufferingDelegate(std::weak_ptr<AVPVideoBufferingDelegate> delegate)
{
    state_->write(&State::bufferingDelegate, std::move(delegate));
}

Size AVPVideoFramePlayer::videoDimensions() const
{
    return state_->read(&State::videoDimensions);
}

void AVPVideoFramePlayer::setVideoDimensions(Size size)
{
    state_->write(&State::videoDimensions, size);
}

std::shared_ptr<AVMAsset> AVPVideoFramePlayer::mediaAsset() const
{
    return nullptr;
}

std::shared_ptr<AVMAssetTrackIOPipeline> AVPVideoFramePlayer::videoTrackPipeline() const
{
    return state_->read(&State::pipeline);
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
    return state_->read(&State::channel);
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::firstFrame() const
{
    return state_->read(&State::firstFrame);
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastFrame() const
{
    return state_->read(&State::lastFrame);
}

AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastRenderedFrame() const
{
    return state_->read(&State::lastRendered);
}

uint64_t AVPVideoFramePlayer::framesShownPlaying() const
{
    return state_->read(&State::framesShownPlaying);
}

uint64_t AVPVideoFramePlayer::framesSkippedPlaying() const
{
    return state_->read(&State::framesSkippedPlaying);
}

bool AVPVideoFramePlayer::videoFrameSearchInProgress() const
{
    return state_->searchInProgress.load();
}

bool AVPVideoFramePlayer::pausedLastRender() const
{
    return state_->read(&State::pausedLastRender);
}

bool AVPVideoFramePlayer::firstTangibleFrameDisplayed() const
{
    return state_->read(&State::firstTangibleFrameDisplayed);
}

bool AVPVideoFramePlayer::findingFirstTangibleFrame() const
{
    return state_->read(&State::findingFirstTangibleFrame);
}

bool AVPVideoFramePlayer::pausedForBuffering() const
{
    return state_->read(&State::pausedForBuffering);
}

bool AVPVideoFramePlayer::readyToPlayOrPreRoll()
{
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (s.pausedForBuffering) {
        return false;
    }
    // A seek under way ends in a paused frame of its own; its frames are not the ones to count.
    if (!s.channel || !s.pipeline || s.pending || s.waiting || s.bufferingDelegate.expired() ||
        s.buffered(*this, kPreRollFrames)) {
        return true;
    }
    s.pausedForBuffering = true;
    s.preRollFrames = kPreRollFrames;
    s.preRollSinceNs = 0;
    return false;
}

double AVPVideoFramePlayer::clockTimeAtUnpause() const
{
    return state_->read(&State::clockTimeAtUnpause);
}

double AVPVideoFramePlayer::clockTimeAtLastPause() const
{
    return state_->read(&State::clockTimeAtLastPause);
}

double AVPVideoFramePlayer::renderOffset() const
{
    return state_->read(&State::renderOffset);
}

double AVPVideoFramePlayer::inTimeOfFirstFrame() const
{
    return state_->read(&State::inTimeOfFirstFrame);
}

std::shared_ptr<SerialQueue> AVPVideoFramePlayer::frameRetrievalQueue() const
{
    return state_->frameQueue;
}

} // namespace pellix
