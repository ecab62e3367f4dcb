// The audio player of a whole sound file that the platform plays itself (AAC): its platform
// player plays every audio track of the file under an audio mix that sets each track's
// audibility, a periodic time observer follows the position, and the player pauses itself at the
// end of the file. Each track has a switch (AVPAppleAudioTrackPlayer) whose silence takes the
// track out of the mix.
#pragma once

#include "base/Subscription.h"
#include "playback/audio/AVPAudioChannelSides.h"
#include "playback/audio/AVPAudioPlayer.h"
#include "playback/platform/AVPApplePlayerPair.h"
#include "playback/platform/AVPAppleAudioTrackPlayer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace pellix {

class AVMAsset;

class AVPAppleAudioAssetPlayer : public AVPAudioPlayer {
public:
    using TrackIndexes = std::set<size_t>;
    static constexpr auto kObservationInterval = std::chrono::milliseconds(100);

    // A paused player of the file at its start with every track audible, its outputs in the
    // group (one of its own when none is given); null when the platform cannot open the file.
    // A file without sound gives a player too: isAACAudioFormat tells whether to use it.
    static std::shared_ptr<AVPAppleAudioAssetPlayer>
    audioPlayerWithAudioAssetFile(const std::filesystem::path& url,
                                  std::shared_ptr<PulseStreamGroup> group = {},
                                  AVPAudioChannelSides sides = {});

    AVPAppleAudioAssetPlayer() = default;
    ~AVPAppleAudioAssetPlayer() override;

    // The file has an audio track and its first one is AAC.
    bool isAACAudioFormat() const { return aac_; }

    // Track i plays at `volume` when i is in the set, else it is silent. Nothing happens for a
    // file without audio tracks.
    void configureAudioMixWithAudibleTrackIndicies(const TrackIndexes& indexes, double volume);
    // Takes the track out of the mix, or puts it back at the mix's level.
    void disablePlaybackForAudioTrackAtIndex(size_t index);
    void enablePlaybackForAudioTrackAtIndex(size_t index);
    // Stores the location reached and pauses the player at the end of the file.
    std::function<void(double seconds)> currentTimeObservationBlock();

    // The platform player's volume, then the stored gain.
    void setAudioVolume(double gain) override;
    // Silenced: the platform player's volume is 0; unsilenced: it is audioVolume again.
    void setSilencePlayback(bool silence) override;

    // Exact seek to the seconds counted in the units of the file's duration; the handler gets
    // true once the platform player is there.
    void updatePlaybackLocationToTimeStamp(double timeStamp,
                                           CompletionHandler completionHandler = {}) override;
    // Plays; pauseRendering is left as it is.
    void playMediaAtNormalForwardRate() override;
    // Plays so that the current location is heard at the host time.
    void playMediaAtHostTime(int64_t hostTimeNs) override;
    void forcePause() override;
    // Exact seek to n units of the file's duration; no completion.
    void updatePlayerLocation(uint64_t units);

    std::shared_ptr<AVMAsset> playerAsset() const;
    std::shared_ptr<AVPApplePlayerPair> playerPair() const;
    std::vector<std::shared_ptr<AVPAppleAudioTrackPlayer>> audioTracks() const;
    bool hasAudioCallBackToken() const;
    TrackIndexes enabledAudioTrackIndexes() const;

private:
    double targetSeconds(double seconds) const;
    void observeTrackSwitches();
    // The mix with the track in or out, at the mix's level.
    void setTrackAudible(size_t index, bool audible);

    bool aac_ = false;
    int64_t durationTimescale_ = 0;
    mutable std::mutex mutex_;
    std::shared_ptr<AVMAsset> playerAsset_;
    std::shared_ptr<AVPApplePlayerPair> playerPair_;
    std::vector<std::shared_ptr<AVPAppleAudioTrackPlayer>> audioTracks_;
    std::unique_ptr<AVPPeriodicTimeObserver> audioCallBackToken_;
    TrackIndexes enabledAudioTrackIndexes_;
    double mixLevel_ = 1.0;
    std::vector<Subscription> trackSwitches_;
    Subscription pauseSubscription_;
};

} // namespace pellix
