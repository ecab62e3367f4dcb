/*
 * Drives the track players of one clip as a single player: it swaps them at each configuration,
 * spreads seeks over them and keeps their pause states equal. A configuration begins by taking a
 * new number and clearing the old players, and ends in finishConfiguration, which picks the
 * primary player and observes the others along with it. Work that carries an older number is
 * dropped when it reports. The shared State has two locks: mutex guards the players, assets and
 * configuration, while transportMutex guards the count of pauses by which a pending start is
 * dropped.
 */
#include "playback/composition/AVPCompositionPlayer.h"

#include "base/AllocatorArenas.h"
#include "base/HostClock.h"
#include "base/SerialQueue.h"
#include "base/Subscription.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayerState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace pellix {

namespace {

// Counts the answers of one seek; the last one reports whether every player reached the time.
struct SeekTally {
    // The count must equal the number of players asked, since the tally completes only when that
    // many have answered.
    explicit SeekTally(size_t expected) : remaining(expected) {}
    // True for the answer that completes the tally.
    bool answer(bool reached)
    {
        // A failure is stored before the count goes down, so whoever brings it to zero sees the
        // failures of all others.
        if (!reached) {
            allReached.store(false);
        }
        // fetch_sub returns the value before the subtraction: with three players the answers see
        // 3, 2 and 1, and only the one that sees 1 completes the tally.
        return remaining.fetch_sub(1) == 1;
    }
    std::atomic<size_t> remaining;
    std::atomic<bool> allReached{true};
};

} // namespace

std::shared_ptr<AVPCompositionPlayer> AVPCompositionPlayer::unconfiguredPlayer()
{
    return std::make_shared<AVPCompositionPlayer>();
}

AVPCompositionPlayer::AVPCompositionPlayer() : state_(std::make_shared<State>()) {}

AVPCompositionPlayer::~AVPCompositionPlayer()
{
    dropConfigurationAndPlayers();
    // The clip's memory is free now (bar pictures still on their way out): give it back, once
    // no load is under way.
    returnFreedHeapMemorySoon();
}

void AVPCompositionPlayer::standDown()
{
    forcePause();
    dropConfigurationAndPlayers();
}

void AVPCompositionPlayer::dropConfigurationAndPlayers()
{
    // A pending start is dropped first, then the number moves on so that running configuration
    // work is refused, and only then are the players let go; in another order new players could
    // arrive after the release.
    dropStart();
    state_->configuration.fetch_add(1);
    state_->takeTrackPlayers().release();
}

void AVPCompositionPlayer::dropStart()
{
    MutexLock lock(state_->transportMutex);
    ++state_->pauses; // a start on its way starts none of the players that go
}

// Does not advance the configuration number itself, unlike dropConfigurationAndPlayers, so this
// call alone does not cancel a configuration under way.
void AVPCompositionPlayer::tearDownCurrentPlaybackStructures()
{
    dropStart();
    state_->takeTrackPlayers().release();
}

uint64_t AVPCompositionPlayer::beginConfiguration(ColorTransformer colorTransformer)
{
    dropStart();
    State::Released released;
    uint64_t configuration = 0;
    {
        // Number, players, transformer and stream group change under one lock, so work that checks
        // its number under the same lock cannot add to a half-changed state. If the count stood at
        // 4, this configuration is 5.
        MutexLock lock(state_->mutex);
        configuration = state_->configuration.fetch_add(1) + 1;
        released = state_->takeTrackPlayersLocked();
        state_->colorTransformer = std::move(colorTransformer);
        state_->streamGroup = std::make_shared<PulseStreamGroup>();
    }
    // Done after the lock is gone, so that letting the players go does not run inside the mutex
    // that allTrackPlayers() takes.
    released.release();
    setPlayerTracksAreBuilt(false);
    return configuration;
}

void AVPCompositionPlayer::finishConfiguration(uint64_t configuration, bool primaryMayBeAudio,
                                               const std::filesystem::path& url,
                                               ConfigureCompletion completion)
{
    PlayerList players;
    {
        MutexLock lock(state_->mutex);
        if (state_->configuration.load() == configuration) {
            players = state_->allTrackPlayersLocked();
            auto primary = state_->videoPlayer;
            // An audio player stands in for a missing video player only when the caller allows it;
            // otherwise the primary stays null even though sound can play.
            if (!primary && primaryMayBeAudio && !state_->audioTrackPlayers.empty()) {
                primary = state_->audioTrackPlayers.front();
            }
            state_->primaryTrackPlayer = primary;
            for (const auto& player : players) {
                state_->subscriptions.push_back(observePauseStateOf(player));
            }
        } else {
            // Zero marks a replaced configuration for the check after the lock, so the completion
            // is not called with the mutex held.
            configuration = 0;
        }
    }
    if (configuration == 0) {
        completion({ErrorStatus::Outcome::cancelled, "a later configuration replaced this one"});
        return;
    }
    const bool built = !players.empty();
    setPlayerTracksAreBuilt(built);
    takeAlongIntoPlay(players);
    // The sound outputs run from here to the load's end, silent while paused: the device is
    // taking sound by the time the first pictures are in, and every start is heard from its
    // first sample.
    AVPAudioChannelPlayer::startGroupOutputs(players);
    // Called last, so a caller that plays from its completion finds the primary player, the
    // subscriptions and the built flag in place.
    completion(built ? ErrorStatus()
                     : ErrorStatus(ErrorStatus::Outcome::unsupportedMedia,
                                   "nothing in " + url.string() + " can be played"));
}

void AVPCompositionPlayer::takeAlongIntoPlay(const PlayerList& players)
{
    // Under the transport lock: a start either came first (it plays, and the players it did not
    // know of are taken along here) or comes after (it starts all of them).
    MutexLock lock(state_->transportMutex);
    if (pauseRendering() || !state_->playRequested) {
        return;
    }
    for (const auto& player : players) {
        if (player->pauseRendering()) {
            player->setPauseRendering(false);
        }
    }
}

Subscription AVPCompositionPlayer::observePauseStateOf(const std::shared_ptr<AVPPlayer>& player)
{
    // Both captures are weak: the subscription is kept in this player's state, and a strong
    // capture would keep the composition alive through its own member. The reported value is
    // ignored because the handler reads the state afresh.
    return player->observePauseRendering([weakSelf = weakSelf<AVPCompositionPlayer>(),
                                          weakPlayer = std::weak_ptr<AVPPlayer>(player)](const bool&) {
        auto self = weakSelf.lock();
        auto observed = weakPlayer.lock();
        if (self && observed) {
            self->trackPlayerPauseStateChanged(observed);
        }
    });
}

void AVPCompositionPlayer::trackPlayerPauseStateChanged(const std::shared_ptr<AVPPlayer>& player)
{
    const bool state = player->pauseRendering();
    for (const auto& other : allTrackPlayers()) {
        // Changing another player can bring this method back for that player. Touching only those
        // that differ lets the round end once all agree.
        if (other->pauseRendering() != state) {
            other->setPauseRendering(state);
        }
    }
    const auto frames = videoFramePlayer();
    if (state) {
        // The picture's place is noted at each pause, with -1.0 when there is no video frame
        // player.
        state_->write(&State::pictureAtPause, frames ? frames->playbackLocation() : -1.0);
    }
    // Running players play as asked; a stop to wait for frames keeps play asked for, any other
    // (the end of the clip) drops it.
    if (!state || !frames || !frames->pausedForBuffering()) {
        state_->playRequested = !state;
    }
    setPauseRendering(state);
}

void AVPCompositionPlayer::updatePlaybackLocationToTimeStamp(double timeStamp,
                                                             CompletionHandler completionHandler)
{
    updatePlaybackLocationToTimeStamp(timeStamp, true, std::move(completionHandler));
}

void AVPCompositionPlayer::updatePlaybackLocationToTimeStamp(double timeStamp, bool syncAudio,
                                                             CompletionHandler completionHandler)
{
    // Pausing is kept apart from the move, so moveTrackPlayersTo can also serve a caller that must
    // not pause.
    forcePause();
    moveTrackPlayersTo(timeStamp, syncAudio, std::move(completionHandler));
}

void AVPCompositionPlayer::moveTrackPlayersTo(double timeStamp, bool syncAudio,
                                              CompletionHandler completionHandler)
{
    bool nothingToMove = false;
    // The queue keeps the requests of two seeks from mixing. The call returns once the requests
    // are handed out, not once they are answered, so the answers hold their data by copy and share
    // the tally by pointer.
    state_->shuttleQueue->sync([&] {
        const auto video = videoPlayer();
        const auto audio = syncAudio ? audioTrackPlayers() : PlayerList{};
        const size_t expected = (video ? 1 : 0) + audio.size();
        // With nobody to answer, the tally would never complete, so this case is flagged and
        // finished after the queue's work.
        if (expected == 0) {
            nothingToMove = true;
            return;
        }
        auto tally = std::make_shared<SeekTally>(expected);
        auto answer = [weak = weakSelf<AVPCompositionPlayer>(), tally, timeStamp,
                       completionHandler](bool reached) {
            if (!tally->answer(reached)) {
                return;
            }
            const bool all = tally->allReached.load();
            auto self = weak.lock();
            // The location recorded is the time asked for, not the frame start given to the sound.
            // If the composition has gone, the completion gets false even when all players
            // arrived.
            if (self && all) {
                self->setPlaybackLocation(timeStamp);
            }
            if (completionHandler) {
                completionHandler(all && self);
            }
        };
        if (video) {
            video->updatePlaybackLocationToTimeStamp(timeStamp, answer);
        }
        // Sound goes where the picture lands: the start of the frame shown.
        const auto frames = std::dynamic_pointer_cast<AVPVideoFramePlayer>(video);
        // If the frame shown starts at 1.00 and the seek names 1.03, the audio players go to 1.00.
        // Without a video frame player they go to the time as given.
        const double audioTime = frames ? frames->frameStartForTimeStamp(timeStamp) : timeStamp;
        for (const auto& player : audio) {
            player->updatePlaybackLocationToTimeStamp(audioTime, answer);
        }
    });
    if (nothingToMove) {
        // The qualified call reaches the base class directly; a virtual call would land in this
        // class's override and come back here without end. The completion is left out of it and
        // called below, before returning.
        AVPPlayer::updatePlaybackLocationToTimeStamp(timeStamp, {});
        if (completionHandler) {
            completionHandler(true);
        }
    }
}

void AVPCompositionPlayer::updateAudioPlaybackLocationToTimeStamp(double timeStamp)
{
    for (const auto& player : audioTrackPlayers()) {
        // The empty callback means that failures go unnoticed here and the composition's own
        // location is not updated.
        player->updatePlaybackLocationToTimeStamp(timeStamp, [](bool) {});
    }
}

void AVPCompositionPlayer::advanceToNextFrame()
{
    forcePause();
    // Without a video player that has the video interface, the call only pauses.
    if (auto video = videoPlayerProtocol()) {
        video->stepToNextVideoFrame();
    }
}

void AVPCompositionPlayer::retreatToPreviousFrame()
{
    forcePause();
    if (auto video = videoPlayerProtocol()) {
        video->stepToPriorVideoFrame();
    }
}

std::shared_ptr<AVPPlayer> AVPCompositionPlayer::videoPlayer() const
{
    return state_->read(&State::videoPlayer);
}

std::shared_ptr<AVPVideoPlayerProtocol> AVPCompositionPlayer::videoPlayerProtocol() const
{
    return std::dynamic_pointer_cast<AVPVideoPlayerProtocol>(videoPlayer());
}

std::shared_ptr<AVPVideoFramePlayer> AVPCompositionPlayer::videoFramePlayer() const
{
    return std::dynamic_pointer_cast<AVPVideoFramePlayer>(videoPlayer());
}

std::shared_ptr<AVMDecodeActivity> AVPCompositionPlayer::videoDecodeActivity() const
{
    const auto framePlayer = videoFramePlayer();
    // Each link may be missing, and the null is passed down the chain: no frame player, no
    // pipeline or no reader all give a null activity.
    const auto pipeline = framePlayer ? framePlayer->videoTrackPipeline() : nullptr;
    const auto reader = pipeline ? pipeline->trackReader() : nullptr;
    return reader ? reader->decodeActivity() : nullptr;
}

std::shared_ptr<AVPPlayer> AVPCompositionPlayer::primaryTrackPlayer() const
{
    // The primary is held weakly, so it does not keep a released player alive; the result is then
    // null.
    return state_->read(&State::primaryTrackPlayer).lock();
}

AVPCompositionPlayer::PlayerList AVPCompositionPlayer::audioTrackPlayers() const
{
    return state_->read(&State::audioTrackPlayers);
}

AVPCompositionPlayer::PlayerList AVPCompositionPlayer::allTrackPlayers() const
{
    // Video and audio players are gathered under one lock, so the list cannot mix the players of
    // two configurations. Callers work on the returned list without holding the lock.
    MutexLock lock(state_->mutex);
    return state_->allTrackPlayersLocked();
}

std::shared_ptr<SerialQueue> AVPCompositionPlayer::shuttleQueue() const
{
    return state_->shuttleQueue;
}

std::shared_ptr<AVMAssetTrack>
AVPCompositionPlayer::firstTrackOfMediaType(uint64_t mediaType, const std::shared_ptr<AVMAsset>& asset)
{
    return asset ? asset->firstTrackOfMediaType(mediaType) : nullptr;
}

void AVPCompositionPlayer::appendAsset(uint64_t configuration, const std::shared_ptr<AVMAsset>& asset)
{
    MutexLock lock(state_->mutex);
    auto& assets = state_->playbackAVMAssets;
    // An asset from a replaced configuration is ignored, and one already in the list is not added
    // twice. The number is compared under the lock that beginConfiguration holds while changing
    // it.
    if (state_->configuration.load() == configuration &&
        std::find(assets.begin(), assets.end(), asset) == assets.end()) {
        assets.push_back(asset);
    }
}

} // namespace pellix
