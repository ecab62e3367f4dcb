// The platform media player of this system: plays one file, its current item, on the engine's
// own players: each audio track on channel players in one stream group under a per-track mix and
// the player's volume, and, when asked, its picture through a platform video player. Seeks are
// exact; the time can be observed periodically. The picture's end pauses the whole player. Rates
// other than normal speed move the picture by seeks, without sound.
#pragma once

#include "base/Size.h"
#include "playback/audio/AVPAudioChannelSides.h"
#include "playback/platform/AVPPeriodicTimeObserver.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pellix {

class AVMAsset;
class AVPAudioChannelPlayer;
class AVPAppleVideoTrackPlayer;
class AVPPlatformShuttle;
class AVPPlayer;
class PulseStreamGroup;
class SerialQueue;

class AVPPlatformPlayer : public std::enable_shared_from_this<AVPPlatformPlayer> {
public:
    // An empty player whose outputs join the group (a group of its own when none is given). Only
    // the group's owner starts it: a player given the group of another's load leaves its start
    // to that load.
    explicit AVPPlatformPlayer(std::shared_ptr<PulseStreamGroup> group = {});
    ~AVPPlatformPlayer();
    AVPPlatformPlayer(const AVPPlatformPlayer&) = delete;
    AVPPlatformPlayer& operator=(const AVPPlatformPlayer&) = delete;

    // Opens the file as the current item: its audio tracks' readers (and, withVideo, its
    // picture when the platform plays its format), paused at the start, every track audible.
    // The audio files' tracks follow the file's own, heard with them (a file without sound is
    // left out with one log line). Mono tracks go left and right by turns across the files,
    // after those of the files before them in the load (`load`: the item is a file of a larger
    // load). False, with one log line, when nothing of the file can be played; the item is then
    // empty.
    bool replaceCurrentItemWithFileAtURL(const std::filesystem::path& url, bool withVideo,
                                         const std::vector<std::filesystem::path>& audioFiles = {},
                                         AVPAudioChannelSides load = {});
    std::shared_ptr<AVMAsset> currentAsset() const;
    // The item's duration in seconds and the units per second it is counted in.
    double durationInSeconds() const;
    int64_t durationTimescale() const;
    size_t audioTrackCount() const;
    std::vector<std::shared_ptr<AVPAudioChannelPlayer>> channelPlayers() const;
    std::shared_ptr<AVPAppleVideoTrackPlayer> videoPlayer() const;
    Size naturalSize() const;

    // Per-track volume, by audio track index; a track beyond the list is silent.
    void setAudioMix(std::vector<float> trackVolumes);
    std::vector<float> audioMix() const;
    float volume() const;
    void setVolume(float volume);

    // 1.0 while playing, 0.0 while paused (also while the picture waits for frames); the rate
    // asked for while it runs at another.
    float rate() const;
    // 1.0 plays and 0.0 pauses. Any other rate moves the picture that many times as fast as
    // normal (backwards below 0), silent, until it reaches an end of the clip, where the player
    // pauses. Leaving such a rate puts the sound where the picture stands.
    void setRate(float rate);
    // Where the host time of runs at other rates comes from (tests); the steady clock by default.
    void setHostClock(std::function<int64_t()> clock);
    // Play was asked for and no pause since: a pause for buffering ends in play.
    bool playRequested() const;
    // Returns at once: the start is carried out on the player's "start queue" (it waits for the
    // sound that can come, then plays at one host time), and a pause, seek-free rate change or
    // new item before it starts drops it.
    void play();
    // Plays so that the current time is heard and seen at the host time.
    void playAtHostTime(int64_t hostTimeNs);
    void pause();
    // Seconds: the picture's location with a picture, else the sound's clock.
    double currentTime() const;
    // The media time heard at the host time (the sound's clock), and the one the picture
    // presents then (the sound's without a picture).
    double soundTimeAtHostTime(int64_t hostTimeNs) const;
    double pictureTimeAtHostTime(int64_t hostTimeNs) const;
    // Exact: every track lands on the time (the sound on the start of the frame shown). The
    // completion gets true once all of them are there.
    void seekToTime(double seconds, std::function<void(bool finished)> completion = {});

    // Calls the block with currentTime every interval on the observer's own thread, for as
    // long as the returned observer lives; it holds the player weakly.
    [[nodiscard]] std::unique_ptr<AVPPeriodicTimeObserver>
    addPeriodicTimeObserver(std::chrono::nanoseconds interval, std::function<void(double)> block);

    struct Item;

private:
    std::vector<std::shared_ptr<AVPPlayer>> allPlayers() const;
    void applyGains() const;
    size_t addAudioTracks(Item& item, const std::filesystem::path& url,
                          const std::shared_ptr<AVMAsset>& asset, AVPAudioChannelSides sides) const;
    void pictureMoved(bool paused);
    // The last answer of a seek: a play asked for meanwhile starts now.
    void seekLanded();
    // Every track to the time; the completion gets true once all of them are there.
    void seekTracks(double seconds, std::function<void(bool finished)> completion);
    void startShuttle(float rate, double fromSeconds);
    // Ends a run at another rate; the sound is sent to the picture's location. False without one.
    bool stopShuttle();
    void shuttleReachedEnd(uint64_t run);
    // A stop (a pause, a run at another rate): a start on its way is dropped.
    void countStop();
    // Counts a stop and pauses every player, leaving the shuttle to the caller.
    void haltPlayers();
    // On the start queue: the start asked for at the count of stops, unless it is dropped
    // meanwhile; it holds the player only weakly across its waits.
    static void carryOutStart(const std::weak_ptr<AVPPlatformPlayer>& weak, uint64_t asked);
    bool startWanted(uint64_t asked) const;
    // Plays at the host time, unless the start was dropped meanwhile.
    void commitStart(uint64_t asked, const std::vector<std::shared_ptr<AVPPlayer>>& players,
                     int64_t startHostNs);

    std::shared_ptr<PulseStreamGroup> group_;
    bool ownsGroup_;
    mutable std::mutex mutex_;
    std::shared_ptr<Item> item_;
    std::vector<float> mix_;
    float volume_ = 1.0f;
    float rate_ = 0.0f;
    bool playRequested_ = false;
    int seeksInFlight_ = 0;
    std::unique_ptr<AVPPlatformShuttle> shuttle_;
    uint64_t shuttleRun_ = 0;
    std::function<int64_t()> clock_;
    // Starts of play, carried out one after another off the caller's thread.
    std::shared_ptr<SerialQueue> startQueue_;
    // Taken before mutex_: held while the stops are counted, and while a start checks it is
    // still wanted and plays (never across a wait), so that a stop either drops a start or
    // comes after it and stops it.
    mutable std::mutex transportMutex_;
    uint64_t stops_ = 0;
    // The count of stops at which the start on its way was asked for; none while no start is.
    std::optional<uint64_t> startAskedAt_;
};

} // namespace pellix
