#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

namespace pellix {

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
