// Lets the audio-tracks window silence one audio player of the engine and hear of its changes.
#pragma once

#include "app/ui/PXPAudioChannelSwitch.h"

#include <memory>

namespace pellix {

class AVPAudioPlayer;

class PXPAudioPlayerSwitch : public PXPAudioChannelSwitch {
public:
    explicit PXPAudioPlayerSwitch(std::shared_ptr<AVPAudioPlayer> player) : player_(std::move(player)) {}

    bool silencePlayback() const override;
    void setSilencePlayback(bool silence) override;
    [[nodiscard]] Subscription observeSilencePlayback(std::function<void(bool)> observer) override;

private:
    std::shared_ptr<AVPAudioPlayer> player_;
};

} // namespace pellix
