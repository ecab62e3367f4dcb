// An audio output's controls: start, stop, and the output's own volume level.
#pragma once

#include "playback/audio/AVPPlaybackDelegate.h"

namespace pellix {

class AVPAudioPlaybackDelegate : public AVPPlaybackDelegate {
public:
    // Linear level in [0, 1]; values outside are clamped.
    virtual void modifyVolumeLevel(double level) = 0;
};

} // namespace pellix
