/*
 * Renders short texts and inspects the pixels, the output formats and the optional blend map that
 * holds one alpha value per pixel. Exact glyph shapes are not compared; the checks use counts and
 * bounds, which tolerate small differences in rasterising.
 */
#include "media/image/AVMImage.h"
#include "media/image/AVMTextImage.h"
#include "media/pixels/AVMPixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pellix {
namespace {

// The width is rounded up to a whole number and then to an even one: 100.5 gives 101, then 102,
// while 100 stays as it is.
TEST(AVMTextImageTest, CanvasWidthIsEvenAndCoversTheText)
{
    EXPECT_EQ(AVMTextImage::canvasWidthForTypographicWidth(101.2f), 102u);
    EXPECT_EQ(AVMTextImage::canvasWidthForTypographicWidth(100.0f), 100u);
    EXPECT_EQ(AVMTextImage::canvasWidthForTypographicWidth(100.5f), 102u);
}

TEST(AVMTextImageTest, BlackTextOnWhiteRenders)
{
    AVMTextAttributes attributes;
    attributes.fontName = "DejaVu Sans";
    attributes.fontSize = 40;
    const auto image =
            AVMTextImage::imageFromText("Hi", kAVMFourCC_32ARGB, attributes, AVMRGBAColor{1, 1, 1, 1});
    ASSERT_TRUE(image);
    const Size size = image->dimensions();
    EXPECT_EQ(int(size.width) % 2, 0);
    EXPECT_GT(size.width, 30);
    EXPECT_GE(size.height, 40);
    const auto& b = image->pixelBuffer();
    int dark = 0, white = 0;
    for (size_t y = 0; y < b->height(); ++y) {
        // Steps by the buffer's own row size, which may exceed width * 4.
        const auto* row = static_cast<const uint8_t*>(b->baseAddress()) + y * b->bytesPerRow();
        for (size_t x = 0; x < b->width(); ++x) {
            EXPECT_EQ(row[x * 4], 255); // opaque everywhere
            // Tests the red byte alone, enough for black on white. Smoothed edge pixels between
            // the two thresholds count as neither.
            dark += row[x * 4 + 1] < 40;
            white += row[x * 4 + 1] == 255;
        }
    }
    EXPECT_GT(dark, 40);
    EXPECT_GT(white, dark);
}

TEST(AVMTextImageTest, OutputFormatsAndBlendMaps)
{
    AVMTextAttributes attributes;
    // Red text without a background leaves the canvas transparent, which is what the blend map
    // records.
    attributes.foreground = {1, 0, 0, 1};
    const auto yuv =
            AVMTextImage::imageFromText("Text", kAVMFourCC_2vuy, attributes, std::nullopt, 1.0, true);
    ASSERT_TRUE(yuv);
    EXPECT_EQ(yuv->pixelFormat(), kAVMFourCC_2vuy);
    const Size size = yuv->dimensions();
    ASSERT_EQ(yuv->pixelAlphaBlendMap().size(), size_t(size.width * size.height));
    float most = 0;
    for (float a : yuv->pixelAlphaBlendMap())
        most = std::max(most, a);
    EXPECT_GT(most, 0.9f); // the glyphs are opaque, the rest transparent
    // The first value is the top left corner, which no glyph covers.
    EXPECT_EQ(yuv->pixelAlphaBlendMap().front(), 0.0f);

    EXPECT_EQ(AVMTextImage::imageFromText("Text", kAVMFourCC_y416, attributes, std::nullopt, 1.0, false)
                      ->pixelFormat(),
              kAVMFourCC_y416);
    EXPECT_EQ(AVMTextImage::imageFromText("Text", kAVMFourCC_b64a, attributes, std::nullopt, 1.0, false)
                      ->pixelFormat(),
              kAVMFourCC_b64a);
    const auto test = AVMTextImage::imageFromAttributedString(kAVMFourCC_32ARGB, true);
    ASSERT_TRUE(test);
    EXPECT_FALSE(test->pixelAlphaBlendMap().empty());
}

} // namespace
} // namespace pellix
