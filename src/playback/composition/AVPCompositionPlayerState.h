// What an AVPCompositionPlayer holds, behind one mutex: its track players and the observations
// of their pause states, its assets and its settings. Track players are paused and released
// outside the lock.
#pragma once

#include "base/LockedFields.h"
#include "base/SerialQueue.h"
#include "base/Subscription.h"
#include "playback/audio/PulseStreamGroup.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace pellix {

struct AVPCompositionPlayer::State : LockedFields<AVPCompositionPlayer::State> {
    // Track players taken out of a player: release() stops observing them, pauses them (and
    // stops the audio outputs), then lets them go.
    struct Released {
        PlayerList players;
        std::vector<Subscription> subscriptions;
        AssetList assets;
        void release();
    };

    // Raised by every configuration and by the destructor; work of an older one is dropped.
    std::atomic<uint64_t> configuration{0};
    std::shared_ptr<AVPPlayer> videoPlayer;
    std::weak_ptr<AVPPlayer> primaryTrackPlayer;
    PlayerList audioTrackPlayers;
    AssetList playbackAVMAssets;
    std::vector<Subscription> subscriptions;
    double pictureAtPause = -1.0; // the picture's location when play last paused
    // Play asked for and not dropped since (see playRequested).
    std::atomic<bool> playRequested{false};
    bool useGPU = false;
    Dictionary externalConfigurationOptions;
    // The transformer the configuration options carried.
    ColorTransformer colorTransformerOfOptions;
    ColorTransformer colorTransformer;
    // Told when a configuration's video player is in place, before its audio is built.
    std::function<void()> videoPlayerReady;
    // The audio outputs of the configuration, played in step.
    std::shared_ptr<PulseStreamGroup> streamGroup = std::make_shared<PulseStreamGroup>();
    const std::shared_ptr<SerialQueue> shuttleQueue = SerialQueue::make("shuttle queue");

    PlayerList allTrackPlayersLocked() const;
    Released takeTrackPlayersLocked();
    Released takeTrackPlayers();
};

} // namespace pellix
