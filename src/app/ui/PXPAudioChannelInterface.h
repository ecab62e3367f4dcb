// One row of the audio-tracks window's channel list: "Channel n" and the player it switches.
#pragma once

#include "playback/audio/AVPAudioPlayer.h"

#include <memory>
#include <string>

namespace pellix {

struct PXPAudioChannelInterface {
    std::string name;
    std::shared_ptr<AVPAudioPlayer> channelPlayer;
};

} // namespace pellix
