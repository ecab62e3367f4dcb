/*
 * Checks what media frames report about time, type and content, and how an audio frame hands out
 * its bytes. Frames are made by the class factories from a time range plus an optional image or
 * byte buffer, then queried. The audio test depends on order: one frame keeps a supply point that
 * each call moves, so every expected value follows from the calls before it.
 */
#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "media/model/AVMMediaFrame.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMMediaType.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace pellix;

namespace {

std::shared_ptr<AVMImage> someImage()
{
    return AVMImage::imageWithWidth(4, 2, kAVMFourCC_BGRA);
}

// Each byte holds its own index (modulo 256), so the first byte of a supplied piece shows the
// offset it was read from. The frame takes ownership of the buffer.
std::shared_ptr<AVMAudioMediaFrame> audioFrameOf(uint8_t bytesPerEntry, uint64_t entries)
{
    auto bytes = std::make_unique<uint8_t[]>(bytesPerEntry * entries);
    for (uint64_t i = 0; i < bytesPerEntry * entries; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return AVMAudioMediaFrame::audioMediaFrameWithTimeRange(AVMTimeRangeMake(0, 1, AVMTimeBaseMake(1, 48000)),
                                                            std::move(bytes), bytesPerEntry, entries);
}

} // namespace

TEST(AVMMediaFrame, InAndOutTimesComeFromTheRange)
{
    // A time in seconds is tick * numerator / denominator. In the second row tick 3 of 1001/30000
    // gives 3003/30000, and one tick later is 4004/30000. The third row has a zero denominator,
    // where a division would give no usable time.
    struct Case {
        AVMTimeRange range;
        double in, out;
    } cases[] = {
            {AVMTimeRangeMake(1200, 25, AVMTimeBaseMake(1, 600)), 2.0, 2.0 + 25.0 / 600.0},
            {AVMTimeRangeMake(3, 1, AVMTimeBaseMake(1001, 30000)), 3003.0 / 30000.0, 4004.0 / 30000.0},
            {AVMTimeRangeMake(50, 10, AVMTimeBaseMake(1, 0)), 0.0, 0.0}, // no ticks: times stay 0
    };
    for (const auto& c : cases) {
        auto frame = AVMVideoMediaFrame::mediaObjectWithTimeRange(c.range);
        EXPECT_DOUBLE_EQ(frame->naturalInTime(), c.in);
        EXPECT_DOUBLE_EQ(frame->naturalOutTime(), c.out);
        EXPECT_EQ(frame->naturalTimeRange(), c.range);
        EXPECT_EQ(frame->playbackTimeRange(), c.range);
    }
}

TEST(AVMMediaFrame, FactoriesSetTypeAndPayload)
{
    const AVMTimeRange range = AVMTimeRangeMake(0, 1, AVMTimeBaseMake(1, 600));
    auto picture = AVMVideoMediaFrame::videoMediaFrameWithImage(someImage(), range);
    auto blank = AVMVideoMediaFrame::mediaObjectWithTimeRange(range);
    auto sound = audioFrameOf(4, 4);
    // The sizes claim 16 bytes but there is no buffer; isEmpty() and the bytes left go by the
    // buffer, not by the sizes.
    auto silent = AVMAudioMediaFrame::audioMediaFrameWithTimeRange(range, nullptr, 4, 4);
    auto plain = AVMMediaFrame::mediaObjectWithTimeRange(range);

    ASSERT_NE(picture->coreVideoCapableImage(), nullptr);
    // The payload is a raw pointer to the same image the frame holds, not a copy.
    EXPECT_EQ(picture->framePayload(), picture->coreVideoCapableImage().get());
    EXPECT_EQ(picture->mediaType(), AVMMediaTypeVideo);
    EXPECT_FALSE(picture->interlacedFrame());
    EXPECT_EQ(sound->mediaType(), AVMMediaTypeAudio);
    EXPECT_EQ(AVMMediaFrame::sharedEmptyFrame()->mediaType(), 0u);

    EXPECT_FALSE(picture->isEmpty());
    EXPECT_FALSE(sound->isEmpty());
    EXPECT_TRUE(blank->isEmpty());
    EXPECT_TRUE(silent->isEmpty());
    EXPECT_TRUE(plain->isEmpty());
    EXPECT_TRUE(AVMMediaFrame::sharedEmptyFrame()->isEmpty());
    // Compares pointers: each call returns the same object, so callers can recognise the
    // placeholder by identity.
    EXPECT_EQ(AVMMediaFrame::sharedEmptyFrame(), AVMMediaFrame::sharedEmptyFrame());
    EXPECT_EQ(sound->numberOfUnderlyingFrames(), 1u);
    EXPECT_EQ(silent->bytesLeftUntilOverflow(), 0u); // no buffer, nothing to supply
}

TEST(AVMMediaFrame, TheSharedPlaceholderKeepsNoLinks)
{
    auto placeholder = AVMMediaFrame::sharedEmptyFrame();
    auto frame = AVMMediaFrame::mediaObjectWithTimeRange({});
    // The setters accept the call but store nothing. As one object stands in wherever a
    // placeholder is needed, a kept link would show up in all those places.
    placeholder->setNextFrame(frame);
    placeholder->setPreviousFrame(frame);
    EXPECT_EQ(placeholder->nextFrame(), nullptr);
    EXPECT_EQ(placeholder->previousFrame(), nullptr);
}

TEST(AVMAudioMediaFrame, SuppliesBytesInPiecesFromTheSupplyPoint)
{
    auto frame = audioFrameOf(4, 4); // bytes 0..15
    std::array<uint8_t, 16> out{};

    // The steps share one frame of 16 bytes. The first takes 10, the second gets the remaining 6
    // starting at byte 10, the third finds nothing left, and the fourth rewinds because it does
    // not continue from the last point.
    struct Step {
        uint64_t asked;
        bool fromLastPoint;
        uint64_t supplied;
        uint8_t firstByte;
    } steps[] = {
            {10, false, 10, 0},
            {10, true, 6, 10},
            {10, true, 0, 0},
            {10, false, 10, 0}, // from the start again
    };
    for (const auto& step : steps) {
        // Clearing first makes the zero in the third step mean that nothing was written.
        out.fill(0);
        EXPECT_EQ(frame->supplyAudioDataToBuffer(out.data(), step.asked, step.fromLastPoint), step.supplied);
        EXPECT_EQ(out[0], step.firstByte);
    }
    EXPECT_EQ(frame->supplyAudioDataToBuffer(nullptr, 4, false), 0u);
    // The call asked for a start from the beginning, yet 6 bytes are still left, so even the
    // rewind did not happen.
    EXPECT_EQ(frame->bytesLeftUntilOverflow(), 6u); // a null destination changes nothing

    // The offset counts from the start of the buffer, not from the current point: 16 - 8 leaves 8.
    frame->offsetAudioBufferToByteNumber(8);
    EXPECT_EQ(frame->bytesLeftUntilOverflow(), 8u);
    EXPECT_EQ(frame->bufferSupplyPoint(), frame->audioBuffer() + 8);
    frame->offsetAudioBufferToByteNumber(100); // past the end: kept inside the buffer
    EXPECT_EQ(frame->bytesLeftUntilOverflow(), 0u);
    EXPECT_EQ(frame->supplyAudioDataToBuffer(out.data(), 4, true), 0u);
    frame->resetSupplyPoint();
    EXPECT_EQ(frame->bytesLeftUntilOverflow(), 16u);
}
