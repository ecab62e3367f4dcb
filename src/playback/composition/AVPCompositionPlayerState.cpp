/*
 * Keeps the player's shared state consistent under one mutex and hands its contents over for
 * teardown. Taking the track players moves them, their subscriptions and the assets into a
 * Released, and the caller then runs release() on it once the mutex is free. The settings go
 * through the same mutex, and a color transformer carried in an options dictionary is split off
 * before the dictionary is stored.
 */
#include "playback/composition/AVPCompositionPlayerState.h"

#include "color/CCFColorTransformer.h"
#include "media/io/AVMOptionKeys.h"
#include "playback/audio/AVPPlaybackDelegate.h"

namespace pellix {

void AVPCompositionPlayer::State::Released::release()
{
    // Observation ends first, so the pauses forced below are not reported as changes of pause
    // state.
    subscriptions.clear();
    for (const auto& player : players) {
        player->forcePause();
        if (auto output = std::dynamic_pointer_cast<AVPPlaybackDelegate>(player)) {
            output->haltRenderCallback();
        }
    }
    players.clear();
    assets.clear();
}

AVPCompositionPlayer::PlayerList AVPCompositionPlayer::State::allTrackPlayersLocked() const
{
    PlayerList players;
    if (videoPlayer) {
        players.push_back(videoPlayer);
    }
    players.insert(players.end(), audioTrackPlayers.begin(), audioTrackPlayers.end());
    return players;
}

AVPCompositionPlayer::State::Released AVPCompositionPlayer::State::takeTrackPlayersLocked()
{
    Released released;
    // Copied before the fields are reset: these references keep the players alive, so none is
    // destroyed under the mutex.
    released.players = allTrackPlayersLocked();
    released.subscriptions = std::move(subscriptions);
    released.assets = std::move(playbackAVMAssets);
    // A moved-from vector may still hold elements, so both are emptied explicitly.
    subscriptions.clear();
    playbackAVMAssets.clear();
    videoPlayer.reset();
    primaryTrackPlayer.reset();
    audioTrackPlayers.clear();
    return released;
}

AVPCompositionPlayer::State::Released AVPCompositionPlayer::State::takeTrackPlayers()
{
    MutexLock lock(mutex);
    return takeTrackPlayersLocked();
}

// --- settings kept in the state ---

bool AVPCompositionPlayer::useGPU() const
{
    return state_->read(&State::useGPU);
}

void AVPCompositionPlayer::setUseGPU(bool useGPU)
{
    state_->write(&State::useGPU, useGPU);
}

Dictionary AVPCompositionPlayer::externalConfigurationOptions() const
{
    return state_->read(&State::externalConfigurationOptions);
}

void AVPCompositionPlayer::setExternalConfigurationOptions(Dictionary options)
{
    // Must come before the move below; a null result also replaces the transformer of earlier
    // options.
    ColorTransformer transformer = takeColorTransformer(options);
    MutexLock lock(state_->mutex);
    state_->externalConfigurationOptions = std::move(options);
    state_->colorTransformerOfOptions = std::move(transformer);
}

AVPCompositionPlayer::ColorTransformer AVPCompositionPlayer::takeColorTransformer(Dictionary& options)
{
    auto transformer = options.object<CCFColorTransformer>(kAVMColorTransformerKey);
    options.remove(kAVMColorTransformerKey);
    return transformer;
}

AVPCompositionPlayer::ColorTransformer
AVPCompositionPlayer::transformerOfCall(ColorTransformer given, Dictionary& decodingOptions) const
{
    // Taken out even when `given` wins, so the key never stays in decodingOptions. Preference runs
    // given, carried, then the configuration options' transformer, which may be null.
    ColorTransformer carried = takeColorTransformer(decodingOptions);
    if (given) {
        return given;
    }
    return carried ? carried : state_->read(&State::colorTransformerOfOptions);
}

AVPCompositionPlayer::ColorTransformer AVPCompositionPlayer::colorTransformer() const
{
    return state_->read(&State::colorTransformer);
}

AVPCompositionPlayer::AssetList AVPCompositionPlayer::playbackAVMAssets() const
{
    return state_->read(&State::playbackAVMAssets);
}

} // namespace pellix
