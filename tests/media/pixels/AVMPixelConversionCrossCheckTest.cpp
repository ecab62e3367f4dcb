// Members checked through members already known to be right: wide outputs are the 8-bit
// results widened, 4:4:4:4 outputs carry each pixel's samples, and composite members equal
// their steps run one after the other.
#include "media/pixels/AVMPixelConversions.h"

#include "PixelTestPlanes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pellix {
namespace {

using test::TestPlane;
using Bytes = std::vector<uint8_t>;

// Padding and the odd base come from the plane constructor, so a member that steps rows by width
// instead of line size, or assumes alignment, reads the wrong bytes here.
std::vector<TestPlane> randomSource(AVMPixelFormat format, uint64_t w, uint64_t h, uint32_t seed)
{
    std::vector<TestPlane> planes;
    for (auto shape : test::sourceShapes(format, w, h)) {
        planes.emplace_back(shape, 3, 1); // padded rows, unaligned base
        // Raising the seed per plane gives Cb and Cr different contents, so a member that swaps
        // them is noticed; the fixed start value keeps a failure repeatable.
        planes.back().randomise(seed++);
    }
    return planes;
}

// Runs the member into packed destination planes of the format; the planes back to back.
Bytes run(AVMPixelConversionMethod m, const std::vector<TestPlane>& src, AVMPixelFormat out, uint64_t w,
          uint64_t h)
{
    // The planes are sized from the output format and filled with 0xEE before the call. Two runs
    // therefore compare equal only if both members write the same bytes and also leave the same
    // bytes untouched.
    std::vector<TestPlane> dst;
    for (auto shape : test::destinationShapes(out, w, h)) {
        dst.emplace_back(shape);
        dst.back().fill(0xEE);
    }
    AVMPixelConversionEssence e = test::essenceOver(src, dst, w, h, true);
    // EXPECT is needed here because a function that returns a value cannot use ASSERT. After a
    // failed conversion the caller still receives the buffer, mostly 0xEE, and its own comparison
    // then fails too.
    EXPECT_TRUE(m(&e, 1, nullptr));
    Bytes all;
    for (const TestPlane& p : dst) {
        all.insert(all.end(), p.storage().begin(), p.storage().end());
    }
    return all;
}

// A packed destination picture used as the source of a second member.
std::vector<TestPlane> asSource(const Bytes& bytes, uint64_t rowBytes, uint64_t h)
{
    // The bytes must be one plane of exactly rowBytes x h without padding, as run() returns for a
    // single-plane format. That is why one copy fills the whole picture.
    std::vector<TestPlane> planes;
    planes.emplace_back(test::PlaneShape{rowBytes, h});
    std::memcpy(planes.back().base(), bytes.data(), bytes.size());
    return planes;
}

// Here x counts 16-bit words while the line size counts bytes, hence 2 * x. The copy through
// memcpy is needed because planes from randomSource start at an odd base, where a direct uint16_t
// read would be misaligned.
uint16_t word(const TestPlane& p, uint64_t x, uint64_t row)
{
    uint16_t v;
    std::memcpy(&v, p.base() + row * p.lineSize() + 2 * x, 2);
    return v;
}

TEST(AVMPixelConversionCrossCheck, SixtyFourBitARGBIsTheEightBitResultWidened)
{
    // The two members of a case must take the same input format, since both run over one source
    // picture.
    const struct {
        AVMPixelFormat in;
        AVMPixelConversionMethod narrow, wide;
    } cases[] = {
            {kAVMPixelFormat_y420, YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved,
             YUV420_8Bit_Planar_To_ARGB_64Bit_Interleaved},
            {kAVMPixelFormat_p442, YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved,
             YUV422_8Bit_Planar_To_ARGB_64Bit_Interleaved},
            {kAVMPixelFormat_2vuy, YUV422_8Bit_Interleaved_To_ARGB_8Bit_Interleaved,
             YUV422_8Bit_Interleaved_To_ARGB_64Bit_Interleaved},
    };
    // A width of 10 is no multiple of 4, 8 or 16, so a member that works in blocks of such a size
    // also has to handle a remainder. It is even because the inputs share chroma between two
    // pixels.
    const uint64_t w = 10, h = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto src = randomSource(c.in, w, h, 21);
        const Bytes narrow = run(c.narrow, src, kAVMPixelFormat_32ARGB, w, h);
        const Bytes wide = run(c.wide, src, kAVMPixelFormat_b64a, w, h);
        // This has to stop the test on failure, because the loop below indexes the wide result at
        // 2 * i + 1 without a further bounds check.
        ASSERT_EQ(wide.size(), 2 * narrow.size());
        for (size_t i = 0; i < narrow.size(); ++i) {
            // For example 0x12 × 257 = 0x1212. Both bytes being equal, the check holds whatever
            // the byte order of the words.
            ASSERT_EQ(wide[2 * i], narrow[i]) << "byte " << i; // v × 257: both bytes of the word are v
            ASSERT_EQ(wide[2 * i + 1], narrow[i]) << "byte " << i;
        }
    }
}

TEST(AVMPixelConversionCrossCheck, FourFourFourFourOutputsCarryEachPixelsSamples)
{
    // The divisors turn a pixel position into a chroma sample position. They are the only thing
    // that differs between the three layouts, so one loop can check them all.
    const struct {
        AVMPixelFormat in;
        AVMPixelConversionMethod method;
        uint64_t chromaWidthDivisor, chromaHeightDivisor;
    } cases[] = {
            {kAVMPixelFormat_y420, YUV420_8Bit_Planar_To_YUV4444_16Bit_Interleaved, 2, 2},
            {kAVMPixelFormat_p442, YUV422_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved, 2, 1},
            {kAVMPixelFormat_p411, YUV411_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved, 4, 1},
    };
    // Both 2 and 4 divide the width and 2 divides the height, so the chroma groups are whole and
    // each pixel of the picture can be checked.
    const uint64_t w = 8, h = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto src = randomSource(c.in, w, h, 5);
        const Bytes out = run(c.method, src, kAVMPixelFormat_y416, w, h);
        // Source rows are padded, so the lookup steps by the plane's own line size, unlike the
        // packed output below.
        auto at = [&](size_t plane, uint64_t x, uint64_t y) {
            return src[plane].base()[y * src[plane].lineSize() + x];
        };
        for (uint64_t y = 0; y < h; ++y) {
            for (uint64_t x = 0; x < w; ++x) {
                // Integer division picks the shared sample. Pixel (5, 3) reads chroma (2, 1) in
                // 'y420', (2, 3) in 'p442' and (1, 3) in 'p411'.
                const uint8_t luma = at(0, x, y),
                              cb = at(1, x / c.chromaWidthDivisor, y / c.chromaHeightDivisor),
                              cr = at(2, x / c.chromaWidthDivisor, y / c.chromaHeightDivisor);
                const Bytes expected{0xFF, 0xFF, luma, luma, cb, cb, cr, cr}; // 0xFFFF and v × 257
                // The output row has no padding, so pixel (x, y) starts at (y * w + x) * 8: four
                // words of two bytes in the order alpha, luma, Cb, Cr.
                const auto* o = out.data() + (y * w + x) * 8;
                ASSERT_EQ(Bytes(o, o + 8), expected) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(AVMPixelConversionCrossCheck, CompositeMembersEqualTheirSteps)
{
    // 'v210' packs six pixels into a group of four 32-bit words, so 48 pixels make eight whole
    // groups and no partial group enters the comparison.
    const uint64_t w = 48, h = 4;
    // 4:2:0 to 'v210' goes through '2vuy'.
    const auto y420 = randomSource(kAVMPixelFormat_y420, w, h, 3);
    // The intermediate picture is kept so that the second step can be run by hand from it. A
    // '2vuy' row takes two bytes per pixel, hence the 2 * w passed to asSource.
    const Bytes uyvy =
            run(YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2, y420, kAVMPixelFormat_2vuy, w, h);
    EXPECT_EQ(run(YUV420_8Bit_Planar_To_YUV422_10Bit_Interleaved, y420, kAVMPixelFormat_v210, w, h),
              run(YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved, asSource(uyvy, 2 * w, h),
                  kAVMPixelFormat_v210, w, h));

    // '2vuy' decodes like the planar 4:2:2 picture it was packed from.
    const auto p442 = randomSource(kAVMPixelFormat_p442, w, h, 8);
    // Packing only rearranges the samples, so decoding before or after it must give identical
    // ARGB. This ties the interleaved decoder to the planar one without any expected colours.
    const Bytes packed = run(Y422_8Bit_Planar_To_Y422_8Bit_Interleaved, p442, kAVMPixelFormat_2vuy, w, h);
    EXPECT_EQ(run(YUV422_8Bit_Interleaved_To_ARGB_8Bit_Interleaved, asSource(packed, 2 * w, h),
                  kAVMPixelFormat_32ARGB, w, h),
              run(YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved, p442, kAVMPixelFormat_32ARGB, w, h));

    // The video- and full-range bi-planar members write what the plain one writes.
    const auto twoVuy = randomSource(kAVMPixelFormat_2vuy, w, h, 13);
    const Bytes plain = run(Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar, twoVuy, kAVMPixelFormat_420v, w, h);
    // The two range variants must not rescale samples: the same input gives the same bytes under
    // '420v' and '420f'. The comparison relies on both formats having planes of equal sizes.
    EXPECT_EQ(run(Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_VideoRange, twoVuy, kAVMPixelFormat_420v, w, h),
              plain);
    EXPECT_EQ(run(Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_FullRange, twoVuy, kAVMPixelFormat_420f, w, h),
              plain);
}

TEST(AVMPixelConversionCrossCheck, SixteenBitRGBEncodesLikeItsEightBitTwins)
{
    const uint64_t w = 6, h = 3;
    // This picture is not const because its low bytes are rewritten for the second half of the
    // test.
    auto rgb48 = randomSource(kAVMPixelFormat_r48p, w, h, 17); // R, G, B planes of 16-bit words
    std::vector<TestPlane> interleaved, rgb24, bgra;
    interleaved.emplace_back(test::PlaneShape{6 * w, h});
    rgb24.emplace_back(test::PlaneShape{3 * w, h});
    bgra.emplace_back(test::PlaneShape{4 * w, h});
    // Build three more pictures of the same pixels: the full words interleaved, and their high
    // bytes in R, G, B and in B, G, R, A order.
    for (uint64_t y = 0; y < h; ++y) {
        for (uint64_t x = 0; x < w; ++x) {
            uint8_t* i48 = interleaved[0].base() + y * interleaved[0].lineSize() + 6 * x;
            uint8_t* i24 = rgb24[0].base() + y * rgb24[0].lineSize() + 3 * x;
            uint8_t* b32 = bgra[0].base() + y * bgra[0].lineSize() + 4 * x;
            for (size_t c = 0; c < 3; ++c) {
                const uint16_t v = word(rgb48[c], x, y);
                std::memcpy(i48 + 2 * c, &v, 2);
                i24[c] = uint8_t(v >> 8);
                // The index 2 - c reverses the colour order: R (c = 0) lands in byte 2, G in byte
                // 1 and B in byte 0.
                b32[2 - c] = uint8_t(v >> 8);
            }
            b32[3] = 255;
        }
    }
    // The 4:2:2 encoder reads the high bytes only: random low bytes change nothing.
    EXPECT_EQ(run(RGB_16Bit_Planar_To_YUV422_8Bit_Interleaved, rgb48, kAVMPixelFormat_2vuy, w, h),
              run(BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved, bgra, kAVMPixelFormat_2vuy, w, h));

    // The 4:4:4:4 encoders: samples v × 257 give what the 8-bit encoder gives for v.
    for (uint64_t y = 0; y < h; ++y) {
        // This rewriting must come after the 4:2:2 comparison above, which depends on the random
        // low bytes still being there.
        for (uint64_t x = 0; x < w; ++x) {
            for (size_t c = 0; c < 3; ++c) {
                // The random low byte is replaced by a copy of the high one, so 0x12AB becomes
                // 0x1212. The largest product, 255 × 257 = 65535, still fits the word.
                const uint16_t v = uint16_t((word(rgb48[c], x, y) >> 8) * 257);
                // Planar and interleaved pictures are updated together to stay the same image. The
                // 24-bit one already holds the high bytes and needs no change.
                std::memcpy(rgb48[c].base() + y * rgb48[c].lineSize() + 2 * x, &v, 2);
                std::memcpy(interleaved[0].base() + y * interleaved[0].lineSize() + 6 * x + 2 * c, &v, 2);
            }
        }
    }
    // The 8-bit result is computed once and serves as the reference for both 16-bit layouts.
    const Bytes eightBit =
            run(RGB_8Bit_Interleaved_TO_YUV4444_16Bit_Interleaved, rgb24, kAVMPixelFormat_y416, w, h);
    EXPECT_EQ(run(RGB_48Bit_Planar_To_YUV4444_16Bit_Interleaved, rgb48, kAVMPixelFormat_y416, w, h),
              eightBit);
    EXPECT_EQ(
            run(RGB_48Bit_Interleaved_To_YUV4444_16Bit_Interleaved, interleaved, kAVMPixelFormat_y416, w, h),
            eightBit);
}

} // namespace
} // namespace pellix
