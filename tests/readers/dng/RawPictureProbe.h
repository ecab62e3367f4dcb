// Reads pixels back from decoded 32-bit ARGB images in the raw-frame tests.
#pragma once

#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMVideoMediaFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>

namespace pellix::test {

// The green sample of the ARGB pixel at (x, y); -1 when there is no such pixel.
inline int argbGreen(const std::shared_ptr<AVMImage>& image, size_t x, size_t y)
{
    if (!image || !image->pixelBuffer()) {
        return -1;
    }
    const auto& buffer = *image->pixelBuffer();
    if (buffer.pixelFormatType() != 32 || x >= buffer.width() || y >= buffer.height()) {
        return -1;
    }
    const auto* row = static_cast<const uint8_t*>(buffer.baseAddress()) + y * buffer.bytesPerRow();
    return row[x * 4 + 2];
}

// Where the bright block sits: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; -1 unclear.
inline int brightQuarter(const std::shared_ptr<AVMImage>& image)
{
    if (!image || !image->pixelBuffer()) {
        return -1;
    }
    const size_t w = image->pixelBuffer()->width();
    const size_t h = image->pixelBuffer()->height();
    const int levels[4] = {argbGreen(image, w / 4, h / 4), argbGreen(image, 3 * w / 4, h / 4),
                           argbGreen(image, w / 4, 3 * h / 4), argbGreen(image, 3 * w / 4, 3 * h / 4)};
    int brightest = 0;
    for (int i = 1; i < 4; ++i) {
        if (levels[i] > levels[brightest]) {
            brightest = i;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (i != brightest && levels[i] + 20 > levels[brightest]) {
            return -1;
        }
    }
    return brightest;
}

// The width of a video frame's picture; 0 without one.
inline double pictureWidth(const std::shared_ptr<AVMMediaFrame>& frame)
{
    auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    auto image = video ? video->coreVideoCapableImage() : nullptr;
    return image ? image->dimensions().width : 0;
}

// Frame `index`, decoded as for playing once the read head moved there, is `playedWidth` wide;
// decoded again at full size it is the same frame `fullWidth` wide with the same picture, and a
// full-size frame is not decoded again.
inline void expectDecodedAgainAtFullSize(AVMAssetTrackReader& reader, uint64_t index, double playedWidth,
                                         double fullWidth)
{
    std::promise<void> moved;
    reader.repositionReadHeadToFrameAtIndex(index, [&](bool) { moved.set_value(); });
    ASSERT_EQ(moved.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto played = reader.nextDecodedAndTransformedFrames();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(pictureWidth(played[0]), playedWidth);
    const auto full = reader.fullSizeFrameFor(*played[0]);
    ASSERT_TRUE(full);
    EXPECT_EQ(pictureWidth(full), fullWidth);
    EXPECT_EQ(full->naturalTimeRange(), played[0]->naturalTimeRange());
    const auto green = [](const std::shared_ptr<AVMMediaFrame>& frame) {
        auto image = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame)->coreVideoCapableImage();
        return argbGreen(image, 3 * image->pixelBuffer()->width() / 4,
                         3 * image->pixelBuffer()->height() / 4);
    };
    EXPECT_NEAR(green(full), green(played[0]), 8);
    EXPECT_FALSE(reader.fullSizeFrameFor(*full));
}

} // namespace pellix::test
