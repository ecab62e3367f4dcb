/*
 * Stores the mute flag before notifying, so an observer that calls silencePlayback() already sees
 * the new value.
 */
#include "playback/audio/AVPAudioPlayer.h"

namespace pellix {

void AVPAudioPlayer::setSilencePlayback(bool silence)
{
    silencePlayback_.store(silence);
    silenceObservers_.set(silence);
}

Subscription AVPAudioPlayer::observeSilencePlayback(std::function<void(const bool&)> observer)
{
    return silenceObservers_.subscribe(std::move(observer));
}

} // namespace pellix
