/*
 * Pins the pixel format table and the queries built on it: code lookups in both directions, plane
 * counts, byte ratios, row sizes, two-plane geometry and the conversion method chosen for a bit
 * depth. The tests compare static calls with literal values and share no state, so they can run in
 * any order. A query that finds nothing answers with 0, 0xFFFFFFFF or an empty optional depending
 * on the call, and the tests fix which answer belongs to which.
 */
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFormat.h"

#include <gtest/gtest.h>

#include <set>

namespace pellix {
namespace {

TEST(AVMPixelFormat, TableHoldsThirtyFormatsWithP411Twice)
{
    const auto all = AVMPixelConverter::allPixelFormats();
    ASSERT_EQ(all.size(), 31U);
    // The set drops the second p411 entry, so 31 entries give 30 distinct words. Code that walks
    // the table meets p411 at index 5 and again at 13.
    EXPECT_EQ(std::set<AVMPixelFormat>(all.begin(), all.end()).size(), 30U);
    EXPECT_EQ(all[5], kAVMPixelFormat_p411);
    EXPECT_EQ(all[13], kAVMPixelFormat_p411);
    EXPECT_EQ(all.front(), kAVMPixelFormat_2vuy);
    EXPECT_EQ(all.back(), kAVMPixelFormat_BGRA);
}

TEST(AVMPixelFormat, FourCCConstantsMatchTheWords)
{
    // The code is not always four characters: 0x32767579 spells 2vuy with the first character in
    // the high byte, while the 24RGB and 32ARGB rows are the plain numbers 24 and 32.
    const std::pair<AVMPixelFormat, uint32_t> pairs[] = {{kAVMPixelFormat_2vuy, 0x32767579},
                                                         {kAVMPixelFormat_y420, kAVMFourCC_y420},
                                                         {kAVMPixelFormat_v40Native, 0x7634303E},
                                                         {kAVMPixelFormat_24RGB, 24},
                                                         {kAVMPixelFormat_32ARGB, 32},
                                                         {kAVMPixelFormat_420f, kAVMFourCC_420f},
                                                         {kAVMPixelFormat_BGRA, kAVMFourCC_BGRA},
                                                         {kAVMPixelFormat_P410, kAVMFourCC_P410},
                                                         {kAVMPixelFormat_r48p, kAVMFourCC_r48p}};
    for (const auto& [word, fourCC] : pairs) {
        EXPECT_EQ(AVMPixelConverter::pixelFormatDefinitionForPixelFormat(word), fourCC);
    }
}

TEST(AVMPixelFormat, Lookups)
{
    EXPECT_EQ(AVMPixelConverter::pixelFormatFromFourCharCodeDefinition(kAVMFourCC_p411),
              kAVMPixelFormat_p411);
    // v408 has no format word, so the lookup answers 0. The output check below still accepts the
    // same code, so one result cannot stand in for the other.
    EXPECT_EQ(AVMPixelConverter::pixelFormatFromFourCharCodeDefinition(kAVMFourCC_v408), 0U);
    // Here "no equivalent" is all bits set rather than 0, so a caller has to test for that value.
    EXPECT_EQ(AVMPixelConverter::coreVideoPixelFormatForPixelFormat(kAVMPixelFormat_p442), 0xFFFFFFFFU);
    EXPECT_EQ(AVMPixelConverter::coreVideoPixelFormatForPixelFormat(kAVMPixelFormat_y420), kAVMFourCC_y420);
    // 0 is also what a failed lookup returns. Passing it on must give zero planes and a zero
    // denominator, which a caller has to check before dividing.
    EXPECT_EQ(AVMPixelConverter::numberOfDataPlanesInPixelFormat(0), 0U);
    EXPECT_EQ(AVMPixelConverter::bytesPerPixelsForPixelFormat(0).denominator, 0U);
    for (uint32_t fourCC : {kAVMFourCC_32ARGB, kAVMFourCC_2vuy, kAVMFourCC_b64a, kAVMFourCC_v408}) {
        EXPECT_TRUE(AVMPixelConverter::coreVideoNativelySupportsOutputFormat(fourCC));
    }
    EXPECT_FALSE(AVMPixelConverter::coreVideoNativelySupportsOutputFormat(kAVMFourCC_v40Native));
}

TEST(AVMPixelFormat, FieldQueries)
{
    struct Row {
        AVMPixelFormat word;
        uint64_t planes, numerator, denominator, rowFor1919;
    };
    // Row bytes are width * numerator / denominator, multiplied first and rounded down: p411 gives
    // 1919 * 6 / 4 = 11514 / 4 = 2878, where dividing first would give 2874. The 0/0 ratio of py48
    // must give a row of 0 bytes instead of a division by zero.
    const Row rows[] = {
            {kAVMPixelFormat_p411, 3, 6, 4, 2878}, {kAVMPixelFormat_y420, 3, 4, 2, 3838},
            {kAVMPixelFormat_v210, 1, 8, 2, 7676}, {kAVMPixelFormat_p64a, 4, 8, 1, 15352},
            {kAVMPixelFormat_420v, 2, 4, 2, 3838}, {kAVMPixelFormat_py48, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(AVMPixelConverter::numberOfDataPlanesInPixelFormat(r.word), r.planes);
        const AVMRatio bpp = AVMPixelConverter::bytesPerPixelsForPixelFormat(r.word);
        EXPECT_EQ(bpp.numerator, r.numerator);
        EXPECT_EQ(bpp.denominator, r.denominator);
        EXPECT_EQ(AVMPixelConverter::bytesPerImageRowForPixelFormat(r.word, 1919), r.rowFor1919);
    }
    EXPECT_TRUE(AVMPixelFormatIsNativePresentation(kAVMPixelFormat_b64a));
    EXPECT_EQ(AVMPixelFormatColorModel(kAVMPixelFormat_p30g), 20U);
    EXPECT_EQ(AVMPixelFormatBitsPerComponent(kAVMPixelFormat_L555), 5U);
}

TEST(AVMPixelFormat, BiPlanarGeometry)
{
    // Expectations inside a callback that never runs would pass unnoticed, so the runs are
    // counted: one for each of the three requests.
    int calls = 0;
    AVMPixelConverter::imageCreationDataForPlanarPixelFormat(
            kAVMPixelFormat_420f, 1919, 1079, [&](const std::optional<AVMPlanarImageData>& data) {
                ++calls;
                ASSERT_TRUE(data.has_value());
                // Odd sizes round up in the second plane: (1919 + 1) / 2 = 960 and (1079 + 1) / 2
                // = 540.
                EXPECT_EQ(data->widths, (std::vector<int64_t>{1919, 960}));
                EXPECT_EQ(data->heights, (std::vector<int64_t>{1079, 540}));
                EXPECT_EQ(data->bytesPerRow, (std::vector<int64_t>{1919, 1919}));
            });
    // A three-plane format and a packed one both reach the callback with an empty optional, so a
    // callback must check it before reading the sizes.
    for (AVMPixelFormat other : {kAVMPixelFormat_y420, kAVMPixelFormat_2vuy}) {
        AVMPixelConverter::imageCreationDataForPlanarPixelFormat(
                other, 8, 8, [&](const std::optional<AVMPlanarImageData>& data) {
                    ++calls;
                    EXPECT_FALSE(data.has_value());
                });
    }
    EXPECT_EQ(calls, 3);
}

TEST(AVMPixelFormat, ColourHelpersByBitDepth)
{
    // A depth of 10 still selects the eight-bit method; the sixteen-bit one is expected at 16.
    EXPECT_EQ(AVMPixelConverter::yuvToRGBConversionMethodForBitDepth(10), EightBitYUV_To_EightBitRGB_HQ);
    EXPECT_EQ(AVMPixelConverter::yuvToRGBConversionMethodForBitDepth(16), SixteenBit_YUV444toSixteenBit_RGB);
    EXPECT_EQ(AVMPixelConverter::rgbToYUVConversionMethodForBitDepth(8), EightBitRGB_ToEightBitYUV_HQ);
    EXPECT_EQ(AVMPixelConverter::rgbToYUVConversionMethodForBitDepth(16), SixteenBit_RGB_To_SixteenBit_YUV);
}

} // namespace
} // namespace pellix
