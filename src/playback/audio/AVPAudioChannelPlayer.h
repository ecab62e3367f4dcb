// Plays one channel of an audio track on its own output stream, on the playback clock: every
// render asks the clock which media time the render's first sample is heard at (the output's
// time stamp, in host time) and reads the channel's frames from there, releasing each frame it
// has played so the track's reader refills the channel. Muted channels consume alike; a channel
// that runs dry is silent and plays again, in step, as soon as frames arrive.
#pragma once

#include "base/Subscription.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "media/model/AVMAudioPlaybackDataSource.h"
#include "playback/audio/AVPAudioFrameCursor.h"
#include "playback/audio/AVPAudioPacketPlayer.h"
#include "playback/audio/AVPAudioPlaybackClock.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVPAudioChannelPlayer : public AVPAudioPacketPlayer, public AVMAudioPlaybackDataSource {
public:
    static constexpr uint64_t kNoTrack = uint64_t(INT64_MAX);

    // A paused player of the channel with its output opened on the connection (isConfigured
    // tells whether that worked), not started. With no data source given it plays the channel.
    static std::shared_ptr<AVPAudioChannelPlayer>
    audioPlayerWithPlaybackDataSource(const std::shared_ptr<AVMAudioPlaybackDataSource>& dataSource,
                                      const AudioStreamBasicDescription& audioOutputStreamDescription,
                                      const AVMAudioWordBasicDescription& wordDescriptionOfDataToPlay,
                                      const std::shared_ptr<AVMAssetTrackChannel>& channel,
                                      std::shared_ptr<PulseConnection> connection = PulseConnection::shared(),
                                      PulseOutputStream::Placement placement = {});

    AVPAudioChannelPlayer();
    ~AVPAudioChannelPlayer() override;

    // How long a start waits for the sound server's timing readings at most, and how far past
    // the samples already written the sound of a start begins (a render may still come first).
    static constexpr int64_t kSettleDeadlineNs = 1'000'000'000;
    static constexpr int64_t kStartMarginNs = 50'000'000;
    // How long a start waits at most for a device that has taken no sound at all yet.
    static constexpr int64_t kDeviceStartDeadlineNs = 3'000'000'000;
    // How long a start waits at most for each channel's sound from where its clock stands (a
    // file's reader that a busy machine holds up).
    static constexpr int64_t kSoundPreRollNs = 750'000'000;

    // Asked now and then while a start waits: false once the start is no longer wanted (a pause,
    // a seek, a reload, the player gone), which ends the wait at once.
    using StillWanted = std::function<bool()>;
    // Before players start together at wantedHostNs: starts the outputs of the channel players
    // among them that play in a stream group (silent while paused), waits until each group's
    // time line has settled and each channel whose sound can come holds it, and returns the
    // host time to start at instead: wantedHostNs, or later when the sound server already holds
    // samples written up to then, so that the sound is heard from its first sample. The wait
    // for a time line ends at settleByHostNs (0: kSettleDeadlineNs from now), or, while the
    // device has taken no sound at all, kDeviceStartDeadlineNs from now; a device that has not
    // started by then plays, once it does, the sound of where the clock stands (one log line
    // says so). Only outputs that opened are waited for. Every wait ends as soon as stillWanted
    // answers false (the start is then not to be made). Arms nothing.
    static int64_t waitToStartTogether(const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                       int64_t wantedHostNs, int64_t settleByHostNs,
                                       const StillWanted& stillWanted);
    // Arms each channel player's clock to start at the host time, also when the player is
    // unpaused before its own start comes (starting one player unpauses the others).
    static void armToStartTogether(const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                   int64_t startHostNs);
    // waitToStartTogether, always wanted, then armToStartTogether.
    static int64_t prepareToStartTogether(const std::vector<std::shared_ptr<AVPPlayer>>& players,
                                          int64_t wantedHostNs, int64_t settleByHostNs = 0);
    // Starts the outputs of the channel players among them that play in a stream group (silent
    // while paused), so that each group's time line settles while a start waits for something
    // else (the first pictures); the groups.
    static std::vector<std::shared_ptr<PulseStreamGroup>>
    startGroupOutputs(const std::vector<std::shared_ptr<AVPPlayer>>& players);

    // Transport: play and pause go through pauseRendering (base class); the clock follows it.
    // Starts playback so that the current location is heard at the host time (several players
    // given the same time start together).
    void playMediaAtHostTime(int64_t hostTimeNs) override;
    // The seek: calls the handler with true before returning. Within the buffered frames the
    // next render plays from the time; otherwise the reader's read head is moved there and the
    // channel emptied, and playback resumes with the reader's first new frames.
    void updatePlaybackLocationToTimeStamp(double timeStamp,
                                           CompletionHandler completionHandler = {}) override;

    // Data source.
    // Silent while paused, unless a start at a chosen time is on its way (see render).
    bool suppressPlayback() override;
    void populateAudioDataBuffers(AVMAudioBufferList& buffers, const AVMAudioTimeStamp& timeStamp,
                                  uint32_t frameCount) override;
    // Moves playback to the time within the buffered frames only (no read-head move).
    void updateCurrentPlaybackPointToTimeStamp(double seconds) override;

    // Where its clock stands while stopped: paused, after the sound that was still heard.
    std::optional<double> stoppedAt() const;

    uint64_t trackNumber() const { return trackNumber_.load(); }
    void setTrackNumber(uint64_t track) { trackNumber_.store(track); }
    std::shared_ptr<AVMAssetTrackChannel> audioChannel() const { return audioChannel_; }
    // The channel's track pipeline: played frames are released through it (read-next on).
    std::shared_ptr<AVMAssetTrackIOPipeline> audioPipeline() const { return audioPipeline_.get(); }
    void setAudioPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline);

    // The frame being played; null when none.
    std::shared_ptr<AVMAudioMediaFrame> currentFrame() const;
    // Host seconds of the latest render; 0.0 before any.
    double lastRenderTime() const { return lastRenderTime_.load(); }
    bool audioPopulationInProgress() const { return audioPopulationInProgress_.load(); }

private:
    void adoptChannel(const std::shared_ptr<AVMAssetTrackChannel>& channel);
    // Plays on the group's clock; started at once when the group already plays.
    void joinGroup(const std::shared_ptr<PulseStreamGroup>& group);
    void render(float* out, uint32_t count, int64_t hostTimeNs);
    // Paused, with no start at a chosen time on its way in the reading.
    bool silentAt(const AVPAudioPlaybackClock::Reading& reading);
    // Waits until each channel player among them whose sound can come holds its sound from
    // where its clock stands, until byHostNs at most.
    static void waitForSound(const std::vector<std::shared_ptr<AVPPlayer>>& players, int64_t byHostNs,
                             const StillWanted& stillWanted);
    // Whether sound at the media time may still come for this player to play: its output
    // opened, its word can be played, its reader is there and delivers, and it has not ended
    // before the time (a read-head move under way may bring the sound).
    bool soundCanComeAt(double seconds) const;
    void releaseFrame(const std::shared_ptr<AVMAudioMediaFrame>& frame);
    void moveReadHeadUnlessBuffered(double seconds);

    std::shared_ptr<AVMAssetTrackChannel> audioChannel_;
    AVMAtomicProperty<std::shared_ptr<AVMAssetTrackIOPipeline>> audioPipeline_;
    std::atomic<uint64_t> channelIndex_{kAVMNotFound};
    std::atomic<uint64_t> trackNumber_{kNoTrack};
    std::atomic<double> lastRenderTime_{0.0};
    std::atomic<bool> audioPopulationInProgress_{false};

    // Its own, or the stream group's when the output plays in the group.
    std::shared_ptr<AVPAudioPlaybackClock> clock_ = std::make_shared<AVPAudioPlaybackClock>();
    // The load's stream group, when the output was opened in one (whether it keeps the group's
    // time line or, joining late, one of its own).
    std::shared_ptr<PulseStreamGroup> group_;
    std::unique_ptr<AVPAudioFrameCursor> cursor_;
    uint64_t seenGeneration_ = 0; // render thread only
    Subscription pauseSubscription_;
};

} // namespace pellix
