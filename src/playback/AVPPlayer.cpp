/*
 * Keeps the transport state in atomics, with pause changes going through setPauseRendering so that
 * observers hear of them; the remaining moves are empty defaults for players to override.
 */
#include "playback/AVPPlayer.h"

namespace pellix {

AVPPlayer::AVPPlayer() = default;
AVPPlayer::~AVPPlayer() = default;

void AVPPlayer::togglePlayPause() {}

void AVPPlayer::forcePause()
{
    setPauseRendering(true);
}

void AVPPlayer::playMediaAtNormalForwardRate()
{
    setPauseRendering(false);
}

void AVPPlayer::playMediaAtHostTime(int64_t)
{
    // The host time is ignored, and the virtual call lets an override of normal play take effect.
    playMediaAtNormalForwardRate();
}

void AVPPlayer::advanceToNextFrame() {}
void AVPPlayer::retreatToPreviousFrame() {}
void AVPPlayer::seekToInitialFrame() {}
void AVPPlayer::seekToFinalFrame() {}

void AVPPlayer::updatePlaybackLocationToTimeStamp(double timeStamp, CompletionHandler completionHandler)
{
    setPlaybackLocation(timeStamp);
    if (completionHandler) {
        completionHandler(true);
    }
}

void AVPPlayer::setPauseRendering(bool pause)
{
    // Stored first, so an observer reading the flag does not find the value from before this call.
    pauseRendering_.store(pause);
    pauseRenderingObservers_.set(pause);
}

Subscription AVPPlayer::observePauseRendering(std::function<void(const bool&)> observer)
{
    return pauseRenderingObservers_.subscribe(std::move(observer));
}

} // namespace pellix
