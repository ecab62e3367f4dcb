/*
 * Checks Lanczos-3 resizing against a separate, slow reference written in double precision. The
 * reference resizes rows first and columns second, with truncation in between, so the order of the
 * passes is part of the expected result. randomImage and componentAt give typed access to
 * four-component buffers, and their type argument must match the pixel format: uint8_t for 32ARGB,
 * uint16_t for b64a and y416. The remaining tests compare a prepared resampler with the one-shot
 * call, check refused input, and cover framing and cropping.
 */
#include "media/image/AVMImage.h"
#include "media/image/AVMImageResampler.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/image/AVMLanczosKernel.h"
#include "media/pixels/AVMPixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace pellix {
namespace {

// Reference Lanczos-3 written from the textbook definition: sinc(x)·sinc(x/3) over the five
// taps floor(c)-2 … floor(c)+2 inside the picture, normalised by the weight sum; the row pass is
// truncated to whole codes before the column pass.
double referenceWeight(double d)
{
    // The formula below would divide zero by zero here; its limit is 1.
    if (d == 0)
        return 1.0;
    if (std::fabs(d) >= 3)
        return 0.0;
    const double px = M_PI * d;
    // Example for d = 0.5: 3 * sin(90°) * sin(30°) / (π/2)² = 1.5 / 2.467 = 0.6079.
    const double w = 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    // At whole distances the sine leaves a residue near 1e-16 instead of zero. Cutting tiny
    // weights to 0 lets a sample that falls exactly on a source pixel reproduce it.
    return std::fabs(w) < 1.25e-5 ? 0.0 : w;
}

std::vector<double> referenceResize1D(const std::vector<double>& in, size_t newSize, double maximum)
{
    std::vector<double> out(newSize);
    const double ratio = double(in.size()) / double(newSize);
    for (size_t j = 0; j < newSize; ++j) {
        // Positions are measured from the left edge without a half-pixel shift. For 13 to 6 the
        // ratio is 2.167, so output 1 samples at 2.167 with taps 0 to 4. The five taps stay the
        // same when shrinking; the kernel is not widened.
        const double c = double(j) * ratio;
        double acc = 0, sum = 0;
        for (long k = long(c) - 2; k <= long(c) + 2; ++k) {
            // Taps outside the picture are skipped, not replaced by the edge pixel. Dividing by
            // the sum of the weights actually used keeps flat areas at their level near the
            // borders.
            if (k < 0 || size_t(k) >= in.size())
                continue;
            const double w = referenceWeight(c - double(k));
            acc += w * in[size_t(k)];
            sum += w;
        }
        // Clamping comes first because negative weights can push the result below 0 or above the
        // maximum; the fraction is then dropped, not rounded.
        out[j] = std::trunc(std::clamp(acc / sum, 0.0, maximum));
    }
    return out;
}

template <class T>
std::shared_ptr<AVMImage> randomImage(uint32_t fourcc, uint64_t w, uint64_t h, unsigned seed)
{
    auto image = AVMImage::imageWithWidth(w, h, fourcc);
    // A fixed seed makes the same picture on every run, so a failure can be reproduced.
    std::mt19937 random(seed);
    const auto& b = image->pixelBuffer();
    for (size_t y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<T*>(static_cast<uint8_t*>(b->baseAddress()) + y * b->bytesPerRow());
        for (size_t i = 0; i < w * 4; ++i)
            row[i] = T(random() % (sizeof(T) == 1 ? 256 : 65536));
    }
    return image;
}

template <class T>
T componentAt(const AVMImage& image, size_t x, size_t y, size_t c)
{
    const auto& b = image.pixelBuffer();
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(b->baseAddress()) +
                                      y * b->bytesPerRow())[x * 4 + c];
}

template <class T>
void expectMatchesReference(uint32_t fourcc, uint64_t w, uint64_t h, uint64_t nw, uint64_t nh)
{
    const double maximum = sizeof(T) == 1 ? 255 : 65535;
    // The seed depends on the sizes, which gives the size combinations different content.
    const auto source = randomImage<T>(fourcc, w, h, unsigned(w * 31 + nh));
    const auto resized = AVMImage::lanczos3ResizedImageFromPixelBuffer(source->pixelBuffer(),
                                                                       Size{double(nw), double(nh)});
    ASSERT_TRUE(resized);
    ASSERT_EQ(resized->dimensions(), (Size{double(nw), double(nh)}));
    for (size_t c = 0; c < 4; ++c) {
        std::vector<std::vector<double>> rows(h);
        for (size_t y = 0; y < h; ++y) {
            std::vector<double> line(w);
            for (size_t x = 0; x < w; ++x)
                line[x] = componentAt<T>(*source, x, y, c);
            // Each row is already reduced to whole codes here. Keeping fractions until the column
            // pass would change the expected values.
            rows[y] = referenceResize1D(line, nw, maximum);
        }
        for (size_t x = 0; x < nw; ++x) {
            std::vector<double> column(h);
            for (size_t y = 0; y < h; ++y)
                column[y] = rows[y][x];
            const auto expected = referenceResize1D(column, nh, maximum);
            // One code of difference is allowed, since truncation can turn a tiny arithmetic
            // difference into a whole step.
            for (size_t y = 0; y < nh; ++y)
                ASSERT_NEAR(double(componentAt<T>(*resized, x, y, c)), expected[y], 1.0)
                        << "at " << x << "," << y << " component " << c;
        }
    }
}

TEST(AVMLanczosKernelTest, WeightsAtKnownDistances)
{
    EXPECT_DOUBLE_EQ(AVMLanczosKernel::weight(0), 1.0);
    // The weights at whole distances must be exactly zero, not merely small, because the same-size
    // test relies on pixels passing through unchanged.
    EXPECT_EQ(AVMLanczosKernel::weight(1), 0.0);
    EXPECT_EQ(AVMLanczosKernel::weight(2), 0.0);
    EXPECT_EQ(AVMLanczosKernel::weight(3), 0.0);
    EXPECT_NEAR(AVMLanczosKernel::weight(0.5), 0.6079, 1e-4);
    EXPECT_NEAR(AVMLanczosKernel::weight(-1.5), referenceWeight(-1.5), 1e-9);
}

TEST(AVMImageResamplerTest, OneShotResizesMatchAnIndependentReference)
{
    // The sizes mix directions: the first call shrinks the width and enlarges the height, the
    // second shrinks both, the third does the opposite of the first, and the last keeps the size.
    expectMatchesReference<uint8_t>(kAVMFourCC_32ARGB, 13, 7, 6, 11);
    expectMatchesReference<uint8_t>(kAVMFourCC_32ARGB, 20, 10, 7, 4);
    expectMatchesReference<uint16_t>(kAVMFourCC_b64a, 9, 12, 17, 5);
    expectMatchesReference<uint16_t>(kAVMFourCC_y416, 16, 16, 16, 16);
}

TEST(AVMImageResamplerTest, PreparedResamplerAgreesWithOneShotAndKeepsColumnZero)
{
    const auto source = randomImage<uint8_t>(kAVMFourCC_32ARGB, 40, 30, 7);
    const auto resampler = AVMImageResampler::imageResamplerForImagesRepresentedBySamplePixelBuffer(
            source->pixelBuffer(), Size{17, 9});
    ASSERT_TRUE(resampler);
    EXPECT_EQ(resampler->new_cols(), 17);
    // The prepared object and the one-shot call must agree exactly, with no tolerance, so a change
    // to the arithmetic of one has to be made in the other.
    const auto prepared = resampler->resampledImageFromPixelBuffer(source->pixelBuffer());
    const auto oneShot = AVMImage::lanczos3ResizedImageFromPixelBuffer(source->pixelBuffer(), Size{17, 9});
    ASSERT_TRUE(prepared && oneShot);
    for (size_t y = 0; y < 9; ++y)
        for (size_t x = 0; x < 17; ++x)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_EQ(componentAt<uint8_t>(*prepared, x, y, c), componentAt<uint8_t>(*oneShot, x, y, c));
    // Output column 0 samples source column 0 with weights 1, 0, 0 in the row pass.
    const auto wide = AVMImage::lanczos3ResizedImageFromPixelBuffer(source->pixelBuffer(), Size{13, 30});
    for (size_t y = 0; y < 30; ++y)
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ(componentAt<uint8_t>(*wide, 0, y, c), componentAt<uint8_t>(*source, 0, y, c));
}

TEST(AVMImageResamplerTest, SameSizeReproducesAndHardEdgesStayInRange)
{
    const auto source = randomImage<uint16_t>(kAVMFourCC_y416, 48, 27, 3);
    // With a ratio of 1 each sample falls on a source pixel, where the weights are 1 for that
    // pixel and 0 for the others, so equality is exact.
    const auto same = AVMImage::lanczos3ResizedImageFromPixelBuffer(source->pixelBuffer(), Size{48, 27});
    ASSERT_TRUE(same);
    for (size_t y = 0; y < 27; ++y)
        for (size_t x = 0; x < 48; ++x)
            for (size_t c = 0; c < 4; ++c)
                ASSERT_EQ(componentAt<uint16_t>(*same, x, y, c), componentAt<uint16_t>(*source, x, y, c));

    // A hard step from 0 to 255 brings out the negative lobes. A sample at 8.5 would weigh the
    // white pixels 8 to 10 with 0.608 + 0.608 - 0.135 = 1.081 against a total of 0.970, which
    // gives about 284 before clamping.
    auto edge = AVMImage::imageWithWidth(16, 4, kAVMFourCC_32ARGB);
    const auto& b = edge->pixelBuffer();
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 16; ++x)
            std::memset(static_cast<uint8_t*>(b->baseAddress()) + y * b->bytesPerRow() + x * 4,
                        x < 8 ? 0 : 255, 4);
    const auto up = AVMImage::lanczos3ResizedImageFromPixelBuffer(b, Size{37, 4});
    ASSERT_TRUE(up);
    bool sawBoth = false;
    for (size_t x = 0; x < 37; ++x)
        sawBoth |= componentAt<uint8_t>(*up, x, 0, 1) == 255 && componentAt<uint8_t>(*up, 0, 0, 1) == 0;
    EXPECT_TRUE(sawBoth); // overshoot and undershoot are clamped, not wrapped
}

TEST(AVMImageResamplerTest, RefusesWhatItCannotResize)
{
    const auto yuv = AVMImage::imageWithWidth(8, 8, kAVMFourCC_2vuy);
    // 2vuy shares its chroma between two pixels, so it does not have the four components per pixel
    // that the resampler works on.
    EXPECT_FALSE(AVMImage::lanczos3ResizedImageFromPixelBuffer(yuv->pixelBuffer(), Size{4, 4}));
    const auto argb = AVMImage::imageWithWidth(8, 8, kAVMFourCC_32ARGB);
    EXPECT_FALSE(AVMImage::lanczos3ResizedImageFromPixelBuffer(argb->pixelBuffer(), Size{0, 4}));
    // A caller stating a larger source than the buffer holds gets nothing, not a read past it.
    EXPECT_FALSE(AVMImage::lanczos3ResizedImageFromPixelBuffer(argb->pixelBuffer(), Size{4, 4},
                                                               kAVMFourCC_32ARGB, 64, 64));
    const auto resampler = AVMImageResampler::imageResamplerForImagesRepresentedBySamplePixelBuffer(
            argb->pixelBuffer(), Size{4, 4});
    const auto other = AVMImage::imageWithWidth(16, 8, kAVMFourCC_32ARGB);
    // The resampler was prepared for 8 x 8 sources, and a buffer 16 pixels wide does not match
    // that.
    EXPECT_FALSE(resampler->resampledImageFromPixelBuffer(other->pixelBuffer()));
}

TEST(AVMImageResamplerTest, ResizeDetailsFrameOrCrop)
{
    const auto source = randomImage<uint8_t>(kAVMFourCC_32ARGB, 384, 216, 11);
    const auto& pixels = source->pixelBuffer();
    // Random alpha is overwritten with 255 so that the source is opaque, like the bands added
    // around it.
    for (size_t y = 0; y < 216; ++y)
        for (size_t x = 0; x < 384; ++x)
            static_cast<uint8_t*>(pixels->baseAddress())[y * pixels->bytesPerRow() + x * 4] = 255; // opaque
    // The width allows a scale of 192 / 384 = 0.5 and the height 120 / 216 = 0.556. The smaller
    // one wins, giving 192 x 108, and the 12 spare rows split into 6 above and 6 below.
    const auto fit = AVMImageResizeDetails::resizeDetailsWithOriginalDimensions(
            Size{384, 216}, Size{192, 120}, AVMImageResizeTypeFitCentered);
    const auto framing = AVMImageResampler::imageResamplerForImagesRepresentedBySamplePixelBuffer(
            source->pixelBuffer(), fit);
    ASSERT_TRUE(framing);
    const auto framed = framing->resampledImageFromPixelBuffer(source->pixelBuffer());
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->dimensions(), (Size{192, 120}));
    EXPECT_EQ(fit->preservedImageOrigin(), (Point{0, 6}));
    const auto plain = AVMImage::lanczos3ResizedImageFromPixelBuffer(source->pixelBuffer(), Size{192, 108});
    EXPECT_EQ(componentAt<uint8_t>(*framed, 10, 2, 1), 0);   // black band above
    EXPECT_EQ(componentAt<uint8_t>(*framed, 10, 2, 0), 255); // opaque
    // Row 11 of the framed picture is row 5 of the plain 192 x 108 resize, moved down by the band
    // of 6.
    EXPECT_EQ(componentAt<uint8_t>(*framed, 10, 6 + 5, 2), componentAt<uint8_t>(*plain, 10, 5, 2));

    const auto crop = AVMImageResizeDetails::croppedResizeDetailsWithOriginalImageDimensions(
            Size{384, 216}, Size{100, 50}, 0);
    const auto cropping = AVMImageResampler::imageResamplerForImagesRepresentedBySamplePixelBuffer(
            source->pixelBuffer(), crop);
    const auto cropped = cropping->resampledImageFromPixelBuffer(source->pixelBuffer());
    ASSERT_TRUE(cropped);
    const Rect box = crop->originalImageBoundingBox();
    EXPECT_EQ(cropped->dimensions(), (Size{100, 50}));
    // Cropping copies pixels without scaling, so (3, 4) in the result is the source pixel at the
    // same offset from the corner of the bounding box.
    EXPECT_EQ(componentAt<uint8_t>(*cropped, 3, 4, 3),
              componentAt<uint8_t>(*source, size_t(box.x) + 3, size_t(box.y) + 4, 3));
}

} // namespace
} // namespace pellix
