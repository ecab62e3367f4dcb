#include "playback/AVPRecentFrames.h"

#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

std::shared_ptr<AVMVideoMediaFrame> pictureFrame(uint64_t index)
{
    return AVMVideoMediaFrame::videoMediaFrameWithImage(AVMImage::imageWithWidth(64, 64, kAVMFourCC_2vuy),
                                                        AVMTimeRangeMake(index, 1, AVMTimeBaseMake(1, 600)));
}

bool holds(const AVPRecentFrames& recent, uint64_t index)
{
    return recent.find([&](const AVMVideoMediaFrame& f) { return f.naturalTimeRange().start == index; }) !=
           nullptr;
}

// The oldest kept frames go first once the bytes pass the limit; a frame is kept once; a lower
// limit trims at once and no limit keeps nothing.
TEST(AVPRecentFrames, KeepsTheNewestFramesWithinTheByteLimit)
{
    AVPRecentFrames recent;
    const uint64_t bytes = pictureFrame(0)->payloadByteCount();
    ASSERT_GT(bytes, 0u);
    recent.setByteLimit(3 * bytes);
    const auto second = pictureFrame(1);
    recent.keep(pictureFrame(0));
    recent.keep(second);
    recent.keep(second);
    EXPECT_EQ(recent.count(), 2u);
    recent.keep(pictureFrame(2));
    recent.keep(pictureFrame(3));
    EXPECT_EQ(recent.heldBytes(), 3 * bytes);
    EXPECT_FALSE(holds(recent, 0));
    EXPECT_TRUE(holds(recent, 1) && holds(recent, 2) && holds(recent, 3));

    recent.setByteLimit(bytes);
    EXPECT_EQ(recent.count(), 1u);
    EXPECT_TRUE(holds(recent, 3));
    recent.setByteLimit(0);
    EXPECT_EQ(recent.count(), 0u);
    EXPECT_EQ(recent.heldBytes(), 0u);
}

} // namespace
} // namespace pellix
