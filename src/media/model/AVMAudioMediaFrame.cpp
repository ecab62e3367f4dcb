/*
 * Hands decoded sample bytes out in successive copies, tracked by a byte offset into the owned
 * buffer. The factory sets the buffer and its entry counts; after that the methods here change
 * only the offset, each under supplyMutex_. The offset never passes the buffer's size, so
 * subtracting it to get the bytes left cannot wrap below zero.
 */
#include "media/model/AVMAudioMediaFrame.h"

#include "media/time/AVMMediaType.h"

#include <algorithm>
#include <cstring>

namespace pellix {

AVMAudioMediaFrame::AVMAudioMediaFrame() = default;

std::shared_ptr<AVMAudioMediaFrame>
AVMAudioMediaFrame::audioMediaFrameWithTimeRange(AVMTimeRange range, std::unique_ptr<uint8_t[]> audioBuffer,
                                                 uint8_t sampleSizeInBytes, uint64_t numberOfBufferSamples)
{
    auto frame = AVMPlayableMediaObject::mediaObjectWithTimeRange<AVMAudioMediaFrame>(range);
    frame->setMediaType(AVMMediaTypeAudio);
    frame->buffer_ = std::move(audioBuffer);
    frame->bytesPerEntry_ = sampleSizeInBytes;
    frame->entries_ = numberOfBufferSamples;
    return frame;
}

const uint8_t* AVMAudioMediaFrame::bufferSupplyPoint() const
{
    std::lock_guard lock(supplyMutex_);
    return buffer_ ? buffer_.get() + supplyOffset_ : nullptr;
}

uint64_t AVMAudioMediaFrame::bytesLeftUntilOverflow() const
{
    std::lock_guard lock(supplyMutex_);
    return bufferSize() - supplyOffset_;
}

void AVMAudioMediaFrame::resetSupplyPoint()
{
    std::lock_guard lock(supplyMutex_);
    supplyOffset_ = 0;
}

void AVMAudioMediaFrame::offsetAudioBufferToByteNumber(uint64_t offset)
{
    std::lock_guard lock(supplyMutex_);
    supplyOffset_ = std::min(offset, bufferSize());
}

uint64_t AVMAudioMediaFrame::supplyAudioDataToBuffer(uint8_t* destination, uint64_t size,
                                                     bool beginFromLastSupplyPoint)
{
    if (destination == nullptr) {
        return 0;
    }
    std::lock_guard lock(supplyMutex_);
    if (!beginFromLastSupplyPoint) {
        supplyOffset_ = 0;
    }
    // With 4096 bytes and the offset at 4000, a request for 1024 copies 96, and a second one that
    // continues from there copies 0. A short count therefore means the end of the buffer was
    // reached.
    const uint64_t count = std::min(size, bufferSize() - supplyOffset_);
    if (count > 0) {
        std::memcpy(destination, buffer_.get() + supplyOffset_, count);
    }
    supplyOffset_ += count;
    return count;
}

} // namespace pellix
