/*
 * Pins colour conversion results to exact integers. Triplet functions go through one adapter and a
 * table of rows, while the integer matrices and the clamp are called directly. The values sit
 * mainly at black, white and the limits, where rounding and clamping show.
 */
#include "media/pixels/AVMColorArithmetic.h"

#include <gtest/gtest.h>

#include <array>

namespace pellix {
namespace {

using Triplet = std::array<int32_t, 3>;

Triplet apply(AVMColorTripletFunction f, Triplet in)
{
    Triplet out{};
    f(in[0], in[1], in[2], &out[0], &out[1], &out[2]);
    return out;
}

TEST(AVMColorArithmetic, FloatingPointColourFunctions)
{
    struct Row {
        AVMColorTripletFunction f;
        Triplet in, out;
    };
    // With all YUV inputs 0, red and blue would fall below zero and stop at 0, while green rises
    // to 135. White gives chroma 127 here, not the 128 of the integer matrices below, so the two
    // paths are not interchangeable.
    const Row rows[] = {
            {EightBitYUV_To_EightBitRGB_HQ, {255, 128, 255}, {255, 164, 255}},
            {EightBitYUV_To_EightBitRGB_HQ, {0, 0, 0}, {0, 135, 0}},
            {EightBitRGB_ToEightBitYUV_HQ, {255, 255, 255}, {255, 127, 127}},
            {SixteenBit_YUV444toSixteenBit_RGB, {65535, 32768, 65535}, {65535, 42139, 65535}},
            {SixteenBit_RGB_To_SixteenBit_YUV, {0, 0, 0}, {0, 32768, 32768}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(apply(r.f, r.in), r.out);
    }
}

TEST(AVMColorArithmetic, IntegerVideoRangeMatrices)
{
    uint8_t px[4];
    // Alpha comes first and is 255 even for black. With neutral chroma 128, luma 16 maps to 0 and
    // 235 to 255; the encoders below map back to the same limits.
    AVMDecodeARGB8(px, 16, AVMChromaTermsFor(128, 128));
    EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}), (std::array<uint8_t, 4>{255, 0, 0, 0}));
    AVMDecodeARGB8(px, 235, AVMChromaTermsFor(128, 128));
    EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}),
              (std::array<uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ((Triplet{AVMEncodeY(255, 255, 255), AVMEncodeCb(255, 255, 255), AVMEncodeCr(255, 255, 255)}),
              (Triplet{235, 128, 128}));
    EXPECT_EQ((Triplet{AVMEncodeY(0, 0, 0), AVMEncodeCb(0, 0, 0), AVMEncodeCr(0, 0, 0)}),
              (Triplet{16, 128, 128}));
}

TEST(AVMColorArithmetic, ClampedToRec709)
{
    EXPECT_EQ(clampedToRec709(300), 235);
    EXPECT_EQ(clampedToRec709(-5), 16);
    EXPECT_EQ(clampedToRec709(100), 100);
}

} // namespace
} // namespace pellix
