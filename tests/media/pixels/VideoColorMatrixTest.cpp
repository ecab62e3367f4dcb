/*
 * Checks which colour standard a picture size selects, and that the matrix for a standard turns
 * limited-range YCbCr into the expected 8-bit RGB. The two steps are tested apart: the second
 * names its standard directly, so a wrong size rule does not disturb the conversion results.
 */
#include "media/pixels/VideoColorMatrix.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pellix {
namespace {

TEST(VideoColorMatrix, StandardFollowsPictureSize)
{
    // Neither side decides alone: 1024x576 is BT.601 but 1440x576 is BT.709, and 960x720 is BT.709
    // although it is narrower than 1024.
    struct Case {
        uint64_t width, height;
        VideoColorStandard standard;
    } cases[] = {
            {720, 480, VideoColorStandard::BT601},   {720, 486, VideoColorStandard::BT601},
            {720, 576, VideoColorStandard::BT601},   {1024, 576, VideoColorStandard::BT601},
            {160, 90, VideoColorStandard::BT601},    {1280, 720, VideoColorStandard::BT709},
            {1920, 1080, VideoColorStandard::BT709}, {4096, 2160, VideoColorStandard::BT709},
            {960, 720, VideoColorStandard::BT709},   {1440, 576, VideoColorStandard::BT709},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(videoColorStandardForDimensions(c.width, c.height), c.standard)
                << c.width << "x" << c.height;
    }
}

// Expected values worked out by hand from the limited-range equations:
// R = Y' + 2(1-Kr)Pr, B = Y' + 2(1-Kb)Pb, G = (Y' - Kr R - Kb B) / Kg with
// Y' = (Y-16)/219, Pb = (Cb-128)/224, Pr = (Cr-128)/224.
TEST(VideoColorMatrix, LimitedRangeConversionMatchesHandComputation)
{
    // First row: Y' = 84 / 219 = 0.3836 and Pr = -38 / 224 = -0.1696, so R = 0.3836 - 1.5748 *
    // 0.1696 = 0.1164, which times 255 is 30. In the third row R comes to about 1.255 and clamps
    // to 255.
    struct Case {
        VideoColorStandard standard;
        uint8_t y, cb, cr;
        int r, g, b;
    } cases[] = {
            {VideoColorStandard::BT709, 100, 150, 90, 30, 113, 144},
            {VideoColorStandard::BT601, 100, 150, 90, 37, 120, 142},
            {VideoColorStandard::BT709, 180, 60, 200, 255, 167, 47},
            {VideoColorStandard::BT601, 180, 60, 200, 255, 159, 54},
            {VideoColorStandard::BT709, 63, 102, 240, 255, 1, 0},      // BT.709 red
            {VideoColorStandard::BT601, 81, 90, 240, 254, 0, 0},       // BT.601 red
            {VideoColorStandard::BT709, 16, 128, 128, 0, 0, 0},        // black
            {VideoColorStandard::BT601, 235, 128, 128, 255, 255, 255}, // white
            {VideoColorStandard::BT709, 126, 128, 128, 128, 128, 128}, // mid grey
            {VideoColorStandard::BT601, 0, 128, 128, 0, 0, 0},         // below black clamps
            {VideoColorStandard::BT709, 255, 128, 128, 255, 255, 255}, // above white clamps
    };
    for (const auto& c : cases) {
        const auto rgb = videoColorMatrixForStandard(c.standard).rgbForYCbCr(c.y, c.cb, c.cr);
        const int expected[3] = {c.r, c.g, c.b};
        for (int i = 0; i < 3; ++i) {
            // One step of difference is allowed for rounding. The casts in the message make the
            // 8-bit values print as numbers, not characters.
            EXPECT_LE(std::abs(int(rgb[size_t(i)]) - expected[i]), 1)
                    << (c.standard == VideoColorStandard::BT709 ? "709 " : "601 ") << int(c.y) << ","
                    << int(c.cb) << "," << int(c.cr) << " component " << i;
        }
    }
}

} // namespace
} // namespace pellix
