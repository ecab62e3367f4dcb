// What the audio-tracks window needs of an audio player: its silence flag, and word of every
// set of that flag (also when unchanged), delivered on the setting thread.
#pragma once

#include "base/Subscription.h"

#include <functional>

namespace pellix {

class PXPAudioChannelSwitch {
public:
    virtual ~PXPAudioChannelSwitch() = default;
    virtual bool silencePlayback() const = 0;
    virtual void setSilencePlayback(bool silence) = 0;
    [[nodiscard]] virtual Subscription observeSilencePlayback(std::function<void(bool)> observer) = 0;
};

} // namespace pellix
