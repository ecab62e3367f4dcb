// One audio track of a file the platform audio-file player plays: the track's switch. Its
// silence and volume are the track's place in the file player's audio mix.
#pragma once

#include "playback/audio/AVPAudioPlayer.h"

namespace pellix {

class AVPAppleAudioTrackPlayer : public AVPAudioPlayer {
public:
    using AVPAudioPlayer::AVPAudioPlayer;
};

} // namespace pellix
