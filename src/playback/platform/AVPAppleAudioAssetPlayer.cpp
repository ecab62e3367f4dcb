#include "playback/platform/AVPAppleAudioAssetPlayer.h"

#include "playback/platform/AVPPlatformPlayer.h"
#include "readers/ReaderCatalog.h"

#include <cmath>

namespace pellix {

std::shared_ptr<AVPAppleAudioAssetPlayer> AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(
        const std::filesystem::path& url, std::shared_ptr<PulseStreamGroup> group, AVPAudioChannelSides sides)
{
    const auto format = ReaderCatalog::audioFileFormatOfFile(url);
    if (!format.opened)
        return nullptr;
    auto player = std::make_shared<AVPAppleAudioAssetPlayer>();
    player->aac_ = format.audioTrackCount > 0 && format.firstAudioTrackIsAAC;
    player->durationTimescale_ = format.durationTimescale;
    auto pair = std::make_shared<AVPApplePlayerPair>(std::move(group));
    pair->player()->replaceCurrentItemWithFileAtURL(url, false, {}, sides);
    std::vector<std::shared_ptr<AVPAppleAudioTrackPlayer>> tracks;
    for (size_t i = 0; i < pair->player()->audioTrackCount(); ++i)
        tracks.push_back(std::make_shared<AVPAppleAudioTrackPlayer>());
    {
        std::lock_guard lock(player->mutex_);
        player->playerAsset_ = pair->player()->currentAsset();
        player->playerPair_ = pair;
        player->audioTracks_ = std::move(tracks);
    }
    TrackIndexes all;
    for (size_t i = 0; i < pair->player()->audioTrackCount(); ++i)
        all.insert(i);
    player->configureAudioMixWithAudibleTrackIndicies(all, double(pair->player()->volume()));
    player->setPlaybackDuration(format.durationInSeconds);
    player->setPlaybackLocation(0.0);
    auto token = pair->player()->addPeriodicTimeObserver(kObservationInterval,
                                                         player->currentTimeObservationBlock());
    {
        std::lock_guard lock(player->mutex_);
        player->audioCallBackToken_ = std::move(token);
    }
    player->observeTrackSwitches();
    player->updatePlayerLocation(0);
    return player;
}

AVPAppleAudioAssetPlayer::~AVPAppleAudioAssetPlayer()
{
    std::unique_ptr<AVPPeriodicTimeObserver> token;
    {
        std::lock_guard lock(mutex_);
        token = std::move(audioCallBackToken_);
    }
}

void AVPAppleAudioAssetPlayer::observeTrackSwitches()
{
    std::vector<Subscription> switches;
    const auto tracks = audioTracks();
    for (size_t i = 0; i < tracks.size(); ++i) {
        switches.push_back(tracks[i]->observeSilencePlayback(
                [weak = weakSelf<AVPAppleAudioAssetPlayer>(), i](const bool& silence) {
                    if (auto self = weak.lock()) {
                        silence ? self->disablePlaybackForAudioTrackAtIndex(i)
                                : self->enablePlaybackForAudioTrackAtIndex(i);
                    }
                }));
    }
    // Paused from outside (the composition's other players): the platform player stops too.
    auto pause = observePauseRendering([weak = weakSelf<AVPAppleAudioAssetPlayer>()](const bool& paused) {
        const auto self = weak.lock();
        const auto pair = self ? self->playerPair() : nullptr;
        if (paused && pair && pair->player()->rate() != 0.0f)
            pair->player()->pause();
    });
    std::lock_guard lock(mutex_);
    trackSwitches_ = std::move(switches);
    pauseSubscription_ = std::move(pause);
}

void AVPAppleAudioAssetPlayer::configureAudioMixWithAudibleTrackIndicies(const TrackIndexes& indexes,
                                                                         double volume)
{
    const auto pair = playerPair();
    const size_t tracks = pair ? pair->player()->audioTrackCount() : 0;
    if (tracks == 0)
        return;
    std::vector<float> mix(tracks, 0.0f);
    for (size_t i = 0; i < tracks; ++i) {
        if (indexes.count(i))
            mix[i] = float(volume);
    }
    pair->player()->setAudioMix(std::move(mix));
    std::lock_guard lock(mutex_);
    enabledAudioTrackIndexes_ = indexes;
    mixLevel_ = volume;
}

void AVPAppleAudioAssetPlayer::disablePlaybackForAudioTrackAtIndex(size_t index)
{
    setTrackAudible(index, false);
}

void AVPAppleAudioAssetPlayer::enablePlaybackForAudioTrackAtIndex(size_t index)
{
    setTrackAudible(index, true);
}

void AVPAppleAudioAssetPlayer::setTrackAudible(size_t index, bool audible)
{
    TrackIndexes indexes;
    double level = 1.0;
    {
        std::lock_guard lock(mutex_);
        indexes = enabledAudioTrackIndexes_;
        level = mixLevel_;
    }
    if (audible)
        indexes.insert(index);
    else
        indexes.erase(index);
    configureAudioMixWithAudibleTrackIndicies(indexes, level);
}

std::function<void(double)> AVPAppleAudioAssetPlayer::currentTimeObservationBlock()
{
    return [weak = weakSelf<AVPAppleAudioAssetPlayer>()](double seconds) {
        const auto self = weak.lock();
        if (!self)
            return;
        self->setPlaybackLocation(seconds);
        const auto pair = self->playerPair();
        const bool playing = pair && pair->player()->rate() != 0.0f;
        if (playing && self->playbackDuration() > 0 && seconds >= self->playbackDuration())
            self->forcePause();
    };
}

void AVPAppleAudioAssetPlayer::setAudioVolume(double gain)
{
    if (const auto pair = playerPair(); pair && !silencePlayback())
        pair->player()->setVolume(float(gain));
    AVPAudioPlayer::setAudioVolume(gain);
}

void AVPAppleAudioAssetPlayer::setSilencePlayback(bool silence)
{
    if (const auto pair = playerPair())
        pair->player()->setVolume(silence ? 0.0f : float(audioVolume()));
    AVPAudioPlayer::setSilencePlayback(silence);
}

double AVPAppleAudioAssetPlayer::targetSeconds(double seconds) const
{
    if (durationTimescale_ <= 0)
        return seconds;
    return std::round(seconds * double(durationTimescale_)) / double(durationTimescale_);
}

void AVPAppleAudioAssetPlayer::updatePlaybackLocationToTimeStamp(double timeStamp,
                                                                 CompletionHandler completionHandler)
{
    const auto pair = playerPair();
    if (!pair) {
        if (completionHandler)
            completionHandler(false);
        return;
    }
    pair->player()->seekToTime(
            targetSeconds(timeStamp), [weak = weakSelf<AVPAppleAudioAssetPlayer>(), timeStamp,
                                       completionHandler = std::move(completionHandler)](bool) {
                if (auto self = weak.lock())
                    self->AVPAudioPlayer::updatePlaybackLocationToTimeStamp(timeStamp, completionHandler);
            });
}

void AVPAppleAudioAssetPlayer::playMediaAtNormalForwardRate()
{
    if (const auto pair = playerPair())
        pair->player()->play();
}

void AVPAppleAudioAssetPlayer::playMediaAtHostTime(int64_t hostTimeNs)
{
    if (const auto pair = playerPair())
        pair->player()->playAtHostTime(hostTimeNs);
    setPauseRendering(false);
}

void AVPAppleAudioAssetPlayer::forcePause()
{
    setPauseRendering(true);
    if (const auto pair = playerPair())
        pair->player()->pause();
}

void AVPAppleAudioAssetPlayer::updatePlayerLocation(uint64_t units)
{
    const auto pair = playerPair();
    if (!pair)
        return;
    const double seconds =
            durationTimescale_ > 0 ? double(units) / double(durationTimescale_) : double(units);
    pair->player()->seekToTime(seconds);
}

std::shared_ptr<AVMAsset> AVPAppleAudioAssetPlayer::playerAsset() const
{
    std::lock_guard lock(mutex_);
    return playerAsset_;
}

std::shared_ptr<AVPApplePlayerPair> AVPAppleAudioAssetPlayer::playerPair() const
{
    std::lock_guard lock(mutex_);
    return playerPair_;
}

std::vector<std::shared_ptr<AVPAppleAudioTrackPlayer>> AVPAppleAudioAssetPlayer::audioTracks() const
{
    std::lock_guard lock(mutex_);
    return audioTracks_;
}

bool AVPAppleAudioAssetPlayer::hasAudioCallBackToken() const
{
    std::lock_guard lock(mutex_);
    return audioCallBackToken_ != nullptr;
}

AVPAppleAudioAssetPlayer::TrackIndexes AVPAppleAudioAssetPlayer::enabledAudioTrackIndexes() const
{
    std::lock_guard lock(mutex_);
    return enabledAudioTrackIndexes_;
}

} // namespace pellix
