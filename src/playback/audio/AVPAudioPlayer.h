// The settings every audio player shares: muting, the gain applied to each sample, the source's
// bit rate as its maker states it, and the time between the last two renders.
#pragma once

#include "base/Observable.h"
#include "base/Subscription.h"
#include "playback/AVPPlayer.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace pellix {

class AVPAudioPlayer : public AVPPlayer {
public:
    static constexpr uint64_t kUnknownBitRate = uint64_t(INT64_MAX);

    AVPAudioPlayer() = default;

    // Muted: the channel's frames are still consumed, so it stays in step with the others.
    // Every set notifies the observers on the calling thread, also when the value is unchanged.
    bool silencePlayback() const { return silencePlayback_.load(); }
    virtual void setSilencePlayback(bool silence);
    [[nodiscard]] Subscription observeSilencePlayback(std::function<void(const bool&)> observer);

    // Seconds between the last two renders; 1.0 before any.
    double renderCycleDuration() const { return renderCycleDuration_.load(); }
    void setRenderCycleDuration(double seconds) { renderCycleDuration_.store(seconds); }
    // Informational; kUnknownBitRate until set.
    uint64_t nativeBitRate() const { return nativeBitRate_.load(); }
    void setNativeBitRate(uint64_t bitsPerSecond) { nativeBitRate_.store(bitsPerSecond); }
    // Gain applied to every sample; 1.0 at first.
    double audioVolume() const { return audioVolume_.load(); }
    virtual void setAudioVolume(double gain) { audioVolume_.store(gain); }

private:
    std::atomic<bool> silencePlayback_{false};
    Observable<bool> silenceObservers_{false};
    std::atomic<double> renderCycleDuration_{1.0};
    std::atomic<uint64_t> nativeBitRate_{kUnknownBitRate};
    std::atomic<double> audioVolume_{1.0};
};

} // namespace pellix
