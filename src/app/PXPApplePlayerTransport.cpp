// The transport of the application's platform media player, in the platform player's terms.
#include "app/PXPApplePlayer.h"

#include "base/GlobalQueue.h"
#include "playback/platform/AVPAppleVideoTrackPlayer.h"

#include <algorithm>
#include <cmath>

namespace pellix {

double PXPApplePlayer::volumeLevel() const
{
    const auto pair = videoAVPair();
    return pair ? double(pair->player()->volume()) : 0.0;
}

void PXPApplePlayer::setVolumeLevel(double level)
{
    if (const auto pair = videoAVPair())
        pair->player()->setVolume(float(level));
}

bool PXPApplePlayer::playbackInProgress() const
{
    const auto pair = videoAVPair();
    return pair && pair->player()->rate() > 0.0f;
}

void PXPApplePlayer::playAtNormalRate()
{
    setPauseRendering(false);
    if (const auto pair = videoAVPair())
        pair->player()->play();
}

void PXPApplePlayer::pause()
{
    setPauseRendering(true);
    if (const auto pair = videoAVPair())
        pair->player()->pause();
}

void PXPApplePlayer::forcePause()
{
    pause();
}

void PXPApplePlayer::togglePlayPause()
{
    const auto pair = videoAVPair();
    if (!pair)
        return;
    // The user's last choice, not the rate: a picture waiting for frames has rate 0 but plays on.
    if (!pauseRendering())
        pause();
    else
        playAtNormalRate();
}

double PXPApplePlayer::duration() const
{
    const auto pair = videoAVPair();
    return pair ? pair->player()->durationInSeconds() : 0.0;
}

int64_t PXPApplePlayer::scaledPlaybackTimeFromSeconds(double seconds) const
{
    return int64_t(std::llround(seconds * double(cachedTimescale())));
}

uint64_t PXPApplePlayer::playerLocation() const
{
    const auto pair = videoAVPair();
    if (!pair)
        return 0;
    return uint64_t(std::max<int64_t>(0, scaledPlaybackTimeFromSeconds(pair->player()->currentTime())));
}

void PXPApplePlayer::setPlayerLocation(uint64_t ticks)
{
    const int64_t scale = cachedTimescale();
    if (scale > 0)
        seekToSeconds(double(ticks) / double(scale));
}

void PXPApplePlayer::seekToSeconds(double seconds)
{
    const auto pair = videoAVPair();
    if (!pair)
        return;
    // A hair's breadth past a frame's start still counts as that frame.
    const auto frame = uint64_t(std::max(0.0, cachedFramesPerSecond() * seconds + 1e-6));
    uint64_t seek = 0;
    {
        std::lock_guard lock(mutex_);
        seek = ++seeksAsked_;
        aimedFrame_ = frame;
    }
    // The frame number and the time display follow the picture: they move when it lands.
    std::weak_ptr<PXPApplePlayer> weak = std::static_pointer_cast<PXPApplePlayer>(shared_from_this());
    pair->player()->seekToTime(seconds, [weak, seek](bool) {
        if (const auto self = weak.lock())
            self->seekAnswered(seek);
    });
}

void PXPApplePlayer::seekAnswered(uint64_t seek)
{
    {
        std::lock_guard lock(mutex_);
        if (seek != seeksAsked_)
            return; // a later seek is on its way
    }
    // The aimed frame stands until the shown frame has moved to the picture: a step taken in
    // between counts from where this seek went, not from the frame before it.
    followPictureSoon([this, seek] {
        std::lock_guard lock(mutex_);
        if (seek == seeksAsked_)
            aimedFrame_.reset();
    });
}

uint64_t PXPApplePlayer::aimedFrame() const
{
    {
        std::lock_guard lock(mutex_);
        if (aimedFrame_)
            return *aimedFrame_;
    }
    return currentlyRenderedVideoFrame();
}

void PXPApplePlayer::updateCurrentTimeToSeconds(double seconds)
{
    seekToSeconds(std::clamp(seconds, 0.0, duration()));
}

void PXPApplePlayer::stepByFrames(int64_t frames)
{
    pause();
    const double fps = cachedFramesPerSecond();
    if (!(fps > 0.0))
        return;
    const auto count = int64_t(std::llround(duration() * fps));
    // From the frame the last seek is on its way to: quick steps add up.
    const int64_t target =
            std::clamp(int64_t(aimedFrame()) + frames, int64_t(0), std::max<int64_t>(0, count - 1));
    // The middle of the frame: no rounding of the time scale moves it to a neighbour.
    seekToSeconds((double(target) + 0.5) / fps);
}

void PXPApplePlayer::advanceToNextFrame()
{
    stepByFrames(1);
}

void PXPApplePlayer::retreatToPreviousFrame()
{
    stepByFrames(-1);
}

void PXPApplePlayer::stepForward()
{
    stepByFrames(1);
}

void PXPApplePlayer::stepBackward()
{
    stepByFrames(-1);
}

void PXPApplePlayer::seekToInitialFrame()
{
    pause();
    updateCurrentTimeToSeconds(0.0);
}

void PXPApplePlayer::seekToBeginning()
{
    pause();
    setPlayerLocation(0);
}

void PXPApplePlayer::seekToFinalFrame()
{
    pause();
    stepByFrames(INT32_MAX);
}

void PXPApplePlayer::seekToEnd()
{
    seekToFinalFrame();
}

void PXPApplePlayer::fastForward()
{
    const auto pair = videoAVPair();
    if (!pair)
        return;
    const float rate = pair->player()->rate();
    setPauseRendering(false);
    pair->player()->setRate(rate < 2.0f ? 2.0f : rate + 2.0f);
}

void PXPApplePlayer::rewind()
{
    const auto pair = videoAVPair();
    if (!pair)
        return;
    const float rate = pair->player()->rate();
    setPauseRendering(false);
    pair->player()->setRate(rate > -2.0f ? -2.0f : rate - 2.0f);
}

void PXPApplePlayer::takeSnapShotOfVideo()
{
    saveSnapshotOfShownFrame();
}

void PXPApplePlayer::beginScrubbing()
{
    const bool playing = playbackInProgress();
    {
        std::lock_guard lock(mutex_);
        resumePlaybackAfterScrub_ = playing;
    }
    pause();
}

void PXPApplePlayer::endScrubbing()
{
    bool resume = false;
    {
        std::lock_guard lock(mutex_);
        resume = resumePlaybackAfterScrub_;
    }
    if (resume)
        playAtNormalRate();
}

size_t PXPApplePlayer::numberOfAudioTracks() const
{
    const auto pair = videoAVPair();
    return pair ? pair->player()->audioTrackCount() : 0;
}

Size PXPApplePlayer::nativeSize() const
{
    return videoDimensions();
}

void PXPApplePlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageCompletion completion)
{
    const auto pair = videoAVPair();
    const auto video = pair ? pair->player()->videoPlayer() : nullptr;
    if (!video) {
        GlobalQueue::shared().async([completion] {
            if (completion)
                completion(nullptr);
        });
        return;
    }
    video->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
            [completion](std::shared_ptr<AVMImage> image) {
                if (completion)
                    completion(std::move(image));
            });
}

} // namespace pellix
