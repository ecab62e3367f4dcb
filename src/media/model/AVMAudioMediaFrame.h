// A block of decoded audio samples owned by the frame, with a supply point from which the audio
// channel players copy the bytes out in pieces.
#pragma once

#include "media/model/AVMMediaFrame.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace pellix {

class AVMAudioMediaFrame : public AVMMediaFrame {
public:
    AVMAudioMediaFrame();

    // Media type audio; adopts the buffer of count entries of sampleSize bytes each.
    static std::shared_ptr<AVMAudioMediaFrame>
    audioMediaFrameWithTimeRange(AVMTimeRange range, std::unique_ptr<uint8_t[]> audioBuffer,
                                 uint8_t sampleSizeInBytes, uint64_t numberOfBufferSamples);

    const uint8_t* audioBuffer() const { return buffer_.get(); }
    const uint8_t* bufferSupplyPoint() const;
    uint8_t bytesPerBufferEntry() const { return bytesPerEntry_; }
    uint64_t bufferEntries() const { return entries_; }
    uint64_t bytesLeftUntilOverflow() const;

    // Supply point back to the start of the buffer, the whole buffer left.
    void resetSupplyPoint();
    // Supply point at the byte offset (kept inside the buffer).
    void offsetAudioBufferToByteNumber(uint64_t offset);
    // Copies up to size bytes from the supply point (from the start when beginFromLastSupplyPoint
    // is false) and advances it; returns the number of bytes copied (0 for a null destination).
    uint64_t supplyAudioDataToBuffer(uint8_t* destination, uint64_t size, bool beginFromLastSupplyPoint);

    const void* framePayload() const override { return buffer_.get(); }

    // Descriptive fields set by the reader that makes the frame.
    bool planar() const { return planar_.load(); }
    void setPlanar(bool planar) { planar_.store(planar); }
    uint64_t totalSamples() const { return totalSamples_.load(); }
    void setTotalSamples(uint64_t value) { totalSamples_.store(value); }
    uint64_t bytesPerSample() const { return bytesPerSample_.load(); }
    void setBytesPerSample(uint64_t value) { bytesPerSample_.store(value); }
    uint64_t samplePerChannel() const { return samplePerChannel_.load(); }
    void setSamplePerChannel(uint64_t value) { samplePerChannel_.store(value); }
    uint64_t totalChannels() const { return totalChannels_.load(); }
    void setTotalChannels(uint64_t value) { totalChannels_.store(value); }
    uint64_t numberOfUnderlyingFrames() const { return numberOfUnderlyingFrames_.load(); }
    void setNumberOfUnderlyingFrames(uint64_t value) { numberOfUnderlyingFrames_.store(value); }
    uint64_t sampleRate() const { return sampleRate_.load(); }
    void setSampleRate(uint64_t value) { sampleRate_.store(value); }

private:
    // No buffer, no bytes: nothing is ever read through a null pointer.
    uint64_t bufferSize() const { return buffer_ ? entries_ * bytesPerEntry_ : 0; }

    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t bytesPerEntry_ = 0;
    uint64_t entries_ = 0;

    mutable std::mutex supplyMutex_;
    uint64_t supplyOffset_ = 0;

    std::atomic<bool> planar_{false};
    std::atomic<uint64_t> totalSamples_{0};
    std::atomic<uint64_t> bytesPerSample_{0};
    std::atomic<uint64_t> samplePerChannel_{0};
    std::atomic<uint64_t> totalChannels_{0};
    std::atomic<uint64_t> numberOfUnderlyingFrames_{1};
    std::atomic<uint64_t> sampleRate_{0};
};

} // namespace pellix
