/*
 * Paints small frames whose left and right halves differ in colour, turns them into PNG data,
 * decodes that again and compares a pixel from each half. The formats cover video-range YCbCr and
 * several RGB byte orders, so a swapped channel shows as the wrong colour. Images that can't be
 * converted must give an empty result.
 */
#include "media/image/AVMImageBitmap.h"

#include "media/image/AVMImage.h"
#include "media/image/PngPicture.h"
#include "media/pixels/AVMPixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellix {
namespace {

using Rgb = std::array<uint8_t, 3>;

TEST(AVMImageBitmap, FramesBecomePngPicturesOfTheirOwnSize)
{
    // 4 x 2 pictures: the left half one colour, the right half another.
    const Rgb red = {255, 0, 0};
    const Rgb blue = {0, 0, 255};
    const struct {
        // One packed row of four pixels, used for both rows. In 2vuy the bytes go Cb Y Cb-sharing
        // Cr Y, so 128 is neutral chroma, and luma 235 and 16 must stretch to 255 and 0.
        uint32_t format;
        std::vector<uint8_t> row;
        Rgb left;
        Rgb right;
    } cases[] = {
            {kAVMFourCC_2vuy, {128, 235, 128, 235, 128, 16, 128, 16}, {255, 255, 255}, {0, 0, 0}},
            {kAVMFourCC_BGRA, {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255}, red, blue},
            {kAVMFourCC_32ARGB, {255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255}, red, blue},
            {kAVMFourCC_24RGB, {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255}, red, blue},
            {kAVMFourCC_24BG, {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0}, red, blue},
    };
    for (const auto& c : cases) {
        auto image = AVMImage::imageWithWidth(4, 2, c.format);
        ASSERT_TRUE(image) << c.format;
        const PixelBufferRef& buffer = image->pixelBuffer();
        // Rows are placed by the buffer's own stride, which may be larger than the packed row.
        for (size_t y = 0; y < 2; ++y)
            std::copy(c.row.begin(), c.row.end(),
                      static_cast<uint8_t*>(buffer->baseAddress()) + y * buffer->bytesPerRow());
        const auto png = AVMImageBitmap::pngDataWithImage(image);
        ASSERT_TRUE(png) << c.format;
        const auto picture = test::decodePng(*png);
        ASSERT_TRUE(picture) << c.format;
        ASSERT_EQ(picture->width, 4u);
        ASSERT_EQ(picture->height, 2u);
        // The outermost columns are read, away from the colour edge in the middle, and from
        // different rows so that both are covered.
        EXPECT_EQ(picture->pixel(0, 1), c.left) << c.format;
        EXPECT_EQ(picture->pixel(3, 0), c.right) << c.format;
    }
    EXPECT_FALSE(AVMImageBitmap::pngDataWithImage(nullptr));
    EXPECT_FALSE(AVMImageBitmap::bitmapImageRepWithImage(AVMImage()));
    // The refusal of v210 is checked only when such an image can be made at all.
    auto v210 = AVMImage::imageWithWidth(6, 2, kAVMFourCC_v210);
    if (v210) {
        EXPECT_FALSE(AVMImageBitmap::bitmapImageRepWithImage(*v210));
    }
}

} // namespace
} // namespace pellix
