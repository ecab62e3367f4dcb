// A platform player and the view that shows its picture, held together: the platform audio-file
// player, the platform video player and the application's platform media player each keep one.
#pragma once

#include "playback/platform/AVPPlatformPlayer.h"

#include <memory>

namespace pellix {

class AVPVideoFrameRenderDelegate;

class AVPApplePlayerPair {
public:
    // A new, empty platform player whose outputs join the group (its own when none is given), no
    // layer, active.
    explicit AVPApplePlayerPair(std::shared_ptr<PulseStreamGroup> group = {});

    std::shared_ptr<AVPPlatformPlayer> player() const { return player_; }
    void setPlayer(std::shared_ptr<AVPPlatformPlayer> player) { player_ = std::move(player); }
    // What shows the player's picture; null until a user that shows video sets it. Held weakly:
    // the view belongs to its window.
    std::shared_ptr<AVPVideoFrameRenderDelegate> playerLayer() const { return playerLayer_.lock(); }
    void setPlayerLayer(const std::shared_ptr<AVPVideoFrameRenderDelegate>& layer) { playerLayer_ = layer; }
    bool active() const { return active_; }
    void setActive(bool active) { active_ = active; }

private:
    std::shared_ptr<AVPPlatformPlayer> player_;
    std::weak_ptr<AVPVideoFrameRenderDelegate> playerLayer_;
    bool active_ = true;
};

} // namespace pellix
