// What an AVPCompositionPlayer holds, behind one mutex: its track players and the observations
// of their pause states, its assets and its settings (each field marked with the lock it is read
// and written under, checked by Clang's thread-safety analysis). Track players are paused and
// released outside the lock.
#pragma once

#include "base/LockedFields.h"
#include "base/Mutex.h"
#include "base/SerialQueue.h"
#include "base/Subscription.h"
#include "base/ThreadSafety.h"
#include "playback/audio/PulseStreamGroup.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <atomic>
#include <functional>
#include <optional>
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
    // Play asked for and not dropped since (see playRequested).
    std::atomic<bool> playRequested{false};
    const std::shared_ptr<SerialQueue> shuttleQueue = SerialQueue::make("shuttle queue");
    // Starts of play are carried out here, one after another, off the caller's thread.
    const std::shared_ptr<SerialQueue> startQueue = SerialQueue::make("start queue");
    // Held while the pauses are counted, while a play asked for before a seek starts once the
    // seek has landed, and while a start checks it is still wanted and starts the players (never
    // across a wait): a pause (a step, a seek, a reload) either comes first and drops that start,
    // or comes after it and pauses it.
    Mutex transportMutex;
    // Every pause, seek, step, reload and teardown counts one.
    uint64_t pauses GUARDED_BY(transportMutex) = 0;
    // The count of pauses at which the start on its way was asked for; none while no start is.
    std::optional<uint64_t> startAskedAt GUARDED_BY(transportMutex);

    // --- with `mutex` held ---
    std::shared_ptr<AVPPlayer> videoPlayer GUARDED_BY(mutex);
    std::weak_ptr<AVPPlayer> primaryTrackPlayer GUARDED_BY(mutex);
    PlayerList audioTrackPlayers GUARDED_BY(mutex);
    AssetList playbackAVMAssets GUARDED_BY(mutex);
    std::vector<Subscription> subscriptions GUARDED_BY(mutex);
    double pictureAtPause GUARDED_BY(mutex) = -1.0; // the picture's location when play last paused
    bool useGPU GUARDED_BY(mutex) = false;
    Dictionary externalConfigurationOptions GUARDED_BY(mutex);
    // The transformer the configuration options carried.
    ColorTransformer colorTransformerOfOptions GUARDED_BY(mutex);
    ColorTransformer colorTransformer GUARDED_BY(mutex);
    // Told when a configuration's video player is in place, before its audio is built.
    std::function<void()> videoPlayerReady GUARDED_BY(mutex);
    // The audio outputs of the configuration, played in step.
    std::shared_ptr<PulseStreamGroup> streamGroup GUARDED_BY(mutex) = std::make_shared<PulseStreamGroup>();

    PlayerList allTrackPlayersLocked() const REQUIRES(mutex);
    Released takeTrackPlayersLocked() REQUIRES(mutex);
    Released takeTrackPlayers() EXCLUDES(mutex);
};

} // namespace pellix
