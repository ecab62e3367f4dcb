#include "playback/AVPVideoFramePlayer.h"

#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "playback/AVPBufferedShuttleRequest.h"
#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoFrameRenderDelegate.h"
#include "playback/AVPVideoTimecodeDelegate.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"

namespace pellix {

struct AVPVideoFramePlayer::State {
    std::shared_ptr<SerialQueue> frameQueue = SerialQueue::make("frame queue");
};

AVPVideoFramePlayer::AVPVideoFramePlayer() : state_(std::make_shared<State>()) {}
AVPVideoFramePlayer::~AVPVideoFramePlayer() = default;

std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>&, Size)
{
    return std::make_shared<AVPVideoFramePlayer>();
}
std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithFFMAssetTrackIOPipeline(
    const std::shared_ptr<FFMAssetTrackIOPipeline>& pipeline)
{
    return videoPlayerWithTrackPipeline(pipeline, {});
}
std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithAppleVideoTrackPipeLine(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size size)
{
    return videoPlayerWithTrackPipeline(pipeline, size);
}
std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithREDVideoTrackPipeLine(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size size)
{
    return videoPlayerWithTrackPipeline(pipeline, size);
}
std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithADBAssetVolumeTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size size)
{
    return videoPlayerWithTrackPipeline(pipeline, size);
}
std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithARRAssetVolumeTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size size)
{
    return videoPlayerWithTrackPipeline(pipeline, size);
}
std::shared_ptr<AVPVideoFramePlayer> AVPVideoFramePlayer::videoPlayerWithImageVolumeTrackPipeline(
    const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size size)
{
    return videoPlayerWithTrackPipeline(pipeline, size);
}

void AVPVideoFramePlayer::requestVideoFrameCorrespondingToClockTimeStamp(const DisplayTimeStamp&) {}
bool AVPVideoFramePlayer::suppressPlayback() { return false; }
double AVPVideoFramePlayer::playbackFrameRate() { return 0.0; }
void AVPVideoFramePlayer::updatePlaybackLocationToTimeStamp(double, CompletionHandler handler)
{
    if (handler) handler(false);
}
void AVPVideoFramePlayer::shuttleRequestCameToAnEnd(const std::shared_ptr<AVPBufferedShuttleRequest>&) {}
std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::pendingShuttleRequest() const { return nullptr; }
std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::waitingShuttleRequest() const { return nullptr; }
AVMFramesPerSeconds AVPVideoFramePlayer::framesPerSeconds() const { return {}; }
AVMVideoFrameRate AVPVideoFramePlayer::videoFrameRate() const { return 0; }
void AVPVideoFramePlayer::setVideoFrameRate(AVMVideoFrameRate) {}
AVMVideoFrameRate AVPVideoFramePlayer::playbackVideoFrameRate() const { return 0; }
void AVPVideoFramePlayer::setPlaybackVideoFrameRate(AVMVideoFrameRate) {}
std::shared_ptr<AVPVideoTimecodeDelegate> AVPVideoFramePlayer::timecodeDelegate() const { return nullptr; }
void AVPVideoFramePlayer::setTimecodeDelegate(std::weak_ptr<AVPVideoTimecodeDelegate>) {}
Size AVPVideoFramePlayer::videoDimensions() const { return {}; }
void AVPVideoFramePlayer::takeSnapShotOfCurrentFrame() {}
void AVPVideoFramePlayer::stepToNextVideoFrame() {}
void AVPVideoFramePlayer::stepToPriorVideoFrame() {}
void AVPVideoFramePlayer::tiePlaybackToView(void*) {}
void AVPVideoFramePlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageHandler handler)
{
    if (handler) handler(nullptr);
}
std::shared_ptr<AVPVideoFrameRenderDelegate> AVPVideoFramePlayer::videoFrameRenderDelegate() const { return nullptr; }
void AVPVideoFramePlayer::setVideoFrameRenderDelegate(std::weak_ptr<AVPVideoFrameRenderDelegate>) {}
std::shared_ptr<AVPVideoBufferingDelegate> AVPVideoFramePlayer::bufferingDelegate() const { return nullptr; }
void AVPVideoFramePlayer::setBufferingDelegate(std::weak_ptr<AVPVideoBufferingDelegate>) {}
AVPTimeLine AVPVideoFramePlayer::timeLine() const { return {}; }
uint64_t AVPVideoFramePlayer::frameNumberForFrame(const AVMMediaFrame&) const { return 0; }
double AVPVideoFramePlayer::presentationTimeForFrame(const AVMMediaFrame&) const { return 0.0; }
double AVPVideoFramePlayer::adjustedInTimeForFrame(const AVMMediaFrame&) const { return 0.0; }
double AVPVideoFramePlayer::presentationTimeAtHostTime(int64_t) const { return 0.0; }
std::shared_ptr<AVMAsset> AVPVideoFramePlayer::mediaAsset() const { return nullptr; }
std::shared_ptr<AVMAssetTrackIOPipeline> AVPVideoFramePlayer::videoTrackPipeline() const { return nullptr; }
void AVPVideoFramePlayer::setVideoTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>&) {}
std::shared_ptr<AVMAssetTrackChannel> AVPVideoFramePlayer::videoChannel() const { return nullptr; }
void AVPVideoFramePlayer::setFramesPerSeconds(AVMFramesPerSeconds) {}
void AVPVideoFramePlayer::setVideoDimensions(Size) {}
AVMFramesPerSeconds AVPVideoFramePlayer::playbackFPS() const { return {}; }
uint64_t AVPVideoFramePlayer::globalScaleFactor() const { return 1; }
AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::firstFrame() const { return nullptr; }
AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastFrame() const { return nullptr; }
AVPVideoFramePlayer::FrameRef AVPVideoFramePlayer::lastRenderedFrame() const { return nullptr; }
bool AVPVideoFramePlayer::videoFrameSearchInProgress() const { return false; }
bool AVPVideoFramePlayer::pausedLastRender() const { return true; }
bool AVPVideoFramePlayer::firstTangibleFrameDisplayed() const { return false; }
bool AVPVideoFramePlayer::findingFirstTangibleFrame() const { return false; }
bool AVPVideoFramePlayer::pausedForBuffering() const { return false; }
double AVPVideoFramePlayer::clockTimeAtUnpause() const { return 0.0; }
double AVPVideoFramePlayer::clockTimeAtLastPause() const { return 0.0; }
double AVPVideoFramePlayer::renderOffset() const { return 0.0; }
double AVPVideoFramePlayer::inTimeOfFirstFrame() const { return kFirstFrameStartsAtZero; }
std::shared_ptr<SerialQueue> AVPVideoFramePlayer::frameRetrievalQueue() const { return state_->frameQueue; }

} // namespace pellix
