/*
 * Resizes, letterboxes and crops '2vuy' pictures through FFMImageTransformer and checks two
 * refusals. Each picture check builds a source whose luma gives away its column, derives resize
 * details from the original and wanted sizes, asks the factory for a transformer between two pixel
 * formats, and reads luma back from the result. One sampled byte therefore shows both scale and
 * horizontal offset. A refusal can come at two stages: the factory returns nothing, or a
 * transformer returns no image for the buffer it is handed.
 */
#include "media/image/AVMImage.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/ffmpeg/FFMImageTransformer.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstring>

namespace pellix {
namespace {

// A '2vuy' picture whose luma is the column number modulo 200 and chroma neutral.
std::shared_ptr<AVMImage> rampPicture(uint64_t w, uint64_t h)
{
    auto image = AVMImage::imageWithWidth(w, h, kAVMFourCC_2vuy);
    const auto& b = image->pixelBuffer();
    for (size_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b->baseAddress()) + y * b->bytesPerRow();
        for (size_t x = 0; x < w; ++x) {
            // '2vuy' stores Cb Y Cr Y, so even bytes are chroma and odd bytes luma; 128 is
            // chroma's zero point.
            row[x * 2] = 128;
            row[x * 2 + 1] = uint8_t(16 + x % 200);
        }
    }
    return image;
}

// Steps by bytesPerRow, not width * 2, since rows may be padded. Nothing checks x and y against
// the picture.
uint8_t lumaAt(const AVMImage& image, size_t x, size_t y)
{
    const auto& b = image.pixelBuffer();
    return static_cast<const uint8_t*>(b->baseAddress())[y * b->bytesPerRow() + x * 2 + 1];
}

TEST(FFMImageTransformerTest, ResizesIntoTheFittedSizeAndFramesIt)
{
    const auto source = rampPicture(192, 108);
    const auto same = AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(
            Size{192, 108}, Size{96, 54}, AVMImageResizeTypeFitCentered);
    const auto fitting = FFMImageTransformer::imageTransformerForInputImagesWithQTPixelFormat(
            kAVMFourCC_2vuy, kAVMFourCC_2vuy, same);
    ASSERT_TRUE(fitting);
    const auto resized = fitting->resampledImageFromPixelBuffer(source->pixelBuffer());
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->dimensions(), (Size{96, 54}));
    EXPECT_NEAR(lumaAt(*resized, 40, 20), 16 + 80, 3); // column 40 of the half picture is column 80

    // At 96 wide the picture is 54 high, so 18 of the 72 rows are spare, about 9 of them above it
    // when centred. Row 2 then falls in the band and row origin.y + 20 in the picture.
    const auto boxed = AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(
            Size{192, 108}, Size{96, 72}, AVMImageResizeTypeFitCentered);
    const auto framing = FFMImageTransformer::imageTransformerForInputImagesWithQTPixelFormat(
            kAVMFourCC_2vuy, kAVMFourCC_2vuy, boxed);
    const auto framed = framing->resampledImageFromPixelBuffer(source->pixelBuffer());
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->dimensions(), (Size{96, 72}));
    const Point origin = boxed->preservedImageOrigin();
    EXPECT_EQ(origin.x, 0);
    EXPECT_GT(origin.y, 4);
    EXPECT_LE(lumaAt(*framed, 40, 2), 16);                               // black band above
    EXPECT_NEAR(lumaAt(*framed, 40, size_t(origin.y) + 20), 16 + 80, 3); // the picture inside
}

TEST(FFMImageTransformerTest, CropsAndRefusesUnknownInputs)
{
    const auto source = rampPicture(64, 32);
    const auto crop = AVMImageResizeDetails::croppedResizeDetailsWithOriginalImageDimensions(Size{64, 32},
                                                                                             Size{16, 8}, 0);
    const auto cropping = FFMImageTransformer::imageTransformerForInputImagesWithQTPixelFormat(
            kAVMFourCC_2vuy, kAVMFourCC_2vuy, crop);
    const auto cropped = cropping->resampledImageFromPixelBuffer(source->pixelBuffer());
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->dimensions(), (Size{16, 8}));
    // A crop does not scale, so luma must match exactly. Only the horizontal origin matters,
    // because the rows of the ramp are all alike.
    EXPECT_EQ(lumaAt(*cropped, 3, 1), lumaAt(*source, size_t(crop->originalImageBoundingBox().x) + 3, 1));

    EXPECT_FALSE(FFMImageTransformer::imageTransformerForInputImagesWithQTPixelFormat(kAVMFourCC_BGRA,
                                                                                      kAVMFourCC_2vuy, crop));
    // A one-plane buffer cannot describe a planar input picture: refused, not read past.
    const auto packed = AVMImage::imageWithWidth(8, 8, kAVMFourCC_32ARGB);
    const auto fit = AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(Size{64, 32}, Size{16, 8},
                                                                                AVMImageResizeTypeStretch);
    // The factory sees only the formats and accepts this pair; the mismatch shows once a buffer
    // arrives.
    const auto argb = FFMImageTransformer::imageTransformerForInputImagesWithPixelFormat(
            AV_PIX_FMT_YUV420P, kAVMFourCC_32ARGB, fit);
    ASSERT_TRUE(argb);
    EXPECT_FALSE(argb->resampledImageFromPixelBuffer(packed->pixelBuffer()));
}

} // namespace
} // namespace pellix
