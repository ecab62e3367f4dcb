/*
 * Forwards one audio player's silence flag without keeping a copy, so reads, writes and
 * notifications all meet the player's own state; the player must not be null.
 */
#include "app/PXPAudioPlayerSwitch.h"

#include "playback/audio/AVPAudioPlayer.h"

namespace pellix {

bool PXPAudioPlayerSwitch::silencePlayback() const
{
    return player_->silencePlayback();
}

void PXPAudioPlayerSwitch::setSilencePlayback(bool silence)
{
    player_->setSilencePlayback(silence);
}

Subscription PXPAudioPlayerSwitch::observeSilencePlayback(std::function<void(bool)> observer)
{
    return player_->observeSilencePlayback([observer = std::move(observer)](const bool& silence) { observer(silence); });
}

} // namespace pellix
