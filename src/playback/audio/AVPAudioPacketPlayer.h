// Plays what a data source renders through one output stream of the sound server: opens the
// stream, forwards every render request to the data source (silence while the source suppresses
// playback or is gone), and starts, stops and sets the level of the stream. The player's gain,
// its mute and the stream's own level are applied together on the server, where they act on
// what the stream has queued.
#pragma once

#include "media/audio/AVMAudioDescriptions.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMAudioPlaybackDataSource.h"
#include "playback/audio/AVPAudioPlaybackDelegate.h"
#include "playback/audio/AVPAudioPlayer.h"
#include "playback/audio/PulseConnection.h"
#include "playback/audio/PulseOutputStream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace pellix {

class AVPAudioPacketPlayer : public AVPAudioPlayer, public AVPAudioPlaybackDelegate {
public:
    static constexpr uint64_t kNoRenderYet = uint64_t(INT64_MAX);

    // A player of class Self (made with make_shared) whose output stream is opened on the
    // connection, configured when that worked, not started. The data source is held weakly.
    template <class Self = AVPAudioPacketPlayer>
    static std::shared_ptr<Self>
    audioPlayerWithPlaybackDataSource(const std::shared_ptr<AVMAudioPlaybackDataSource>& dataSource,
                                      const AudioStreamBasicDescription& audioOutputStreamDescription,
                                      const AVMAudioWordBasicDescription& wordDescriptionOfDataToPlay,
                                      std::shared_ptr<PulseConnection> connection = PulseConnection::shared())
    {
        auto player = std::make_shared<Self>();
        player->adoptDescriptions(audioOutputStreamDescription, wordDescriptionOfDataToPlay);
        player->setDataSource(dataSource);
        player->openOutput(std::move(connection));
        return player;
    }

    AVPAudioPacketPlayer();
    // Closes the output first: no render runs once the player is going.
    ~AVPAudioPacketPlayer() override;

    // Output control. invokeRenderCallback logs "audio rendering failed to begin" when the
    // server refuses to start the stream; without an output both do nothing.
    void invokeRenderCallback() override;
    void haltRenderCallback() override;
    // The output holds a deep buffer on the server while sound plays, a shallow one otherwise
    // (PulseOutputStream::holdDeepBuffer); without an output it does nothing. Going shallow, it
    // returns the host time at which the sound the output still plays ends (0: not known).
    int64_t holdDeepOutputBuffer(bool deep);
    // The stream's own level, clamped to [0, 1]; kept and applied whenever the stream exists.
    void modifyVolumeLevel(double level) override;
    double outputVolumeLevel() const { return outputVolumeLevel_.load(); }
    // Gain and mute, applied by the output's stream when the player has one.
    void setAudioVolume(double gain) override;
    void setSilencePlayback(bool silence) override;
    // True when the player's own output applies its gain and mute: renders for it leave both out.
    bool outputAppliesLevel() const { return outputAppliesLevel_.load(); }

    // One render: with a data source that does not suppress playback, the source fills the
    // buffers; otherwise they are silenced. Called by the output on its event-loop thread.
    void renderAudioCallback(AVMAudioBufferList& buffers, const AVMAudioTimeStamp& timeStamp,
                             uint32_t frames);

    // The source asked to fill each render: the one given, or the player itself.
    std::shared_ptr<AVMAudioPlaybackDataSource> dataSource() const;
    void setDataSource(const std::shared_ptr<AVMAudioPlaybackDataSource>& dataSource);

    bool isConfigured() const { return configured_.load(); }
    // True when the output's time stamps come from its stream group's shared mapping.
    bool outputKeepsGroupTime() const { return output_ && output_->keepsGroupTime(); }
    AudioStreamBasicDescription audioStreamDescription() const { return audioStreamDescription_; }
    AudioStreamBasicDescription audioOutputDescription() const { return audioOutputDescription_; }
    AVMAudioWordBasicDescription wordDescriptionOfDataToPlay() const { return wordDescriptionOfDataToPlay_; }
    double streamToOutputBytesPerFrameRatio() const { return streamToOutputBytesPerFrameRatio_; }
    uint64_t bytesPerInputSample() const { return 0; }
    // 0 once the output has rendered; kNoRenderYet before.
    uint64_t cachedBusNumber() const { return cachedBusNumber_.load(); }

    static AVMAudioStreamAdvancedDescription defaultPlayerAdvancedStreamDescription();

protected:
    void adoptDescriptions(const AudioStreamBasicDescription& stream,
                           const AVMAudioWordBasicDescription& word);
    // The player renders its own samples (it is the data source).
    void useSelfAsDataSource(AVMAudioPlaybackDataSource* self) { ownSource_ = self; }
    void openOutput(std::shared_ptr<PulseConnection> connection, PulseOutputStream::Placement placement = {});
    // Ends all rendering; a subclass calls it first in its destructor, before its own state goes.
    void closeOutput();

private:
    // The stream's level: its own times the player's gain, and the player's mute.
    PulseOutputStream::Level outputLevel() const;
    void applyOutputLevel();

    AudioStreamBasicDescription audioStreamDescription_;
    AudioStreamBasicDescription audioOutputDescription_;
    AVMAudioWordBasicDescription wordDescriptionOfDataToPlay_;
    double streamToOutputBytesPerFrameRatio_ = 1.0;
    std::atomic<bool> configured_{false};
    std::atomic<uint64_t> cachedBusNumber_{kNoRenderYet};
    std::atomic<double> outputVolumeLevel_{1.0};
    std::atomic<bool> outputAppliesLevel_{false};
    // Held while the level is read and sent, and while the output comes and goes, so that the
    // last level sent is the last one set.
    std::mutex levelMutex_;
    AVMAtomicProperty<std::weak_ptr<AVMAudioPlaybackDataSource>> dataSource_;
    AVMAudioPlaybackDataSource* ownSource_ = nullptr;
    uint64_t samplesRendered_ = 0; // render thread only
    // Kept also when it is unusable, so that the players made together share one attempt.
    std::shared_ptr<PulseConnection> connection_;
    // Last, so that it goes first.
    std::unique_ptr<PulseOutputStream> output_;
};

} // namespace pellix
