// Known pixels through the other registered and direct members: sample packing, width changes,
// bi-planar layouts, encoders and fills.
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPixelFills.h"

#include "PixelTestPlanes.h"
#include "base/Log.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

using KnownBytes = std::vector<uint8_t>;

// Bytes are written low one first by arithmetic, not copied from memory, so the layout does not
// depend on the host: 0x8000 becomes 0x00, 0x80.
KnownBytes words(std::initializer_list<uint16_t> values)
{
    KnownBytes b;
    for (uint16_t v : values) {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t(v >> 8));
    }
    return b;
}

// Same as words() but for 32-bit values, lowest byte first: 0x04030201 becomes 1, 2, 3, 4.
KnownBytes words32(std::initializer_list<uint32_t> values)
{
    KnownBytes b;
    for (uint32_t v : values) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

// Builds rows wide enough for block-wise code from one sample or pixel. Sixteen copies of a
// four-byte ARGB pixel give the 64 bytes expected of a 16-pixel row.
KnownBytes repeated(const KnownBytes& b, size_t times)
{
    KnownBytes all;
    for (size_t i = 0; i < times; ++i) {
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// Runs a member over planes given as rows back to back (each plane's line size = size / h) into
// destination planes of the given sizes; returns the destination planes one after the other.
KnownBytes run(AVMPixelConversionMethod m, const std::vector<KnownBytes>& planes, uint64_t w, uint64_t h,
               std::initializer_list<uint64_t> outSizes)
{
    // Only pointers and byte counts are set for the output planes, no line sizes. The cases
    // therefore also pin where a member places its rows when the caller does not say.
    AVMPixelConversionEssence e;
    for (size_t i = 0; i < planes.size(); ++i) {
        e.inputPlanes[i] = planes[i].data();
        // The divisor is the picture height even for chroma planes with fewer rows, so the result
        // can round down: {7, 8} over 3 rows gives 0. The odd-height case still expects the second
        // chroma row to be found.
        e.inputLineSizes[i] = planes[i].size() / h;
        e.inputPlaneBytes[i] = planes[i].size();
    }
    std::vector<KnownBytes> out;
    for (uint64_t size : outSizes) {
        // The 0xEE fill makes a byte the member should have written but did not show up in the
        // comparison. It also lets a case state that some bytes must stay untouched.
        out.emplace_back(size, 0xEE);
    }
    for (size_t i = 0; i < out.size(); ++i) {
        // The essence holds bare pointers into these vectors, so both the inputs and out have to
        // stay alive and keep their size until the member has returned.
        e.outputPlanes[i] = out[i].data();
        e.outputPlaneBytes[i] = out[i].size();
    }
    e.imageWidth = w;
    e.imageHeight = h;
    EXPECT_TRUE(m(&e, 1, nullptr));
    // Joining the planes lets a case give one flat list. With sizes {4, 2}, the first four
    // expected bytes are luma and the last two are the chroma plane.
    KnownBytes all;
    for (const KnownBytes& b : out) {
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// One table row: input planes, picture size in pixels, output plane sizes in bytes and the joined
// output bytes. The planes must be in the order the member reads them, and their sizes must suit
// the division in run().
struct Case {
    const char* what;
    AVMPixelConversionMethod method;
    std::vector<KnownBytes> planes;
    uint64_t w, h;
    // An initializer_list only refers to its values. They live as long as the table because Case
    // is an aggregate initialised in place; a copy of a Case that outlives the table would be left
    // with a dangling list.
    std::initializer_list<uint64_t> outSizes;
    KnownBytes expected;
};

// Hand-computed values fix the exact byte order and rounding, which a comparison of two members
// could miss if both were wrong alike. Most pictures are just one chroma group, small enough to
// check by hand.
TEST(AVMPixelConversionKnownValues, Members)
{
    // Averaging comes after the cut to 8 bits: in the P410 case Cb 2 and 6 become 0 and 1, whose
    // average rounds down to 0, while averaging first would give 1. Chroma rows differ by member:
    // '2vuy' to '420v' takes the even row, but planar 4:2:2 to 4:2:0 averages two rows, (10 + 20)
    // / 2 = 15. The noisy P210 word 0xFD93 masks to 0x193 = 403 and becomes 100, the luma of the
    // p411 to ARGB case, so both expect the same colour.
    const Case cases[] = {
            {"P410 averaged chroma",
             YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved,
             {words({64, 940}), words({2, 6}), words({512, 516})},
             2,
             1,
             {4},
             {0, 16, 128, 235}},
            {"p30g white",
             GBRP_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved,
             {words({1023, 1023}), words({1023, 1023}), words({1023, 1023})},
             2,
             1,
             {4},
             {128, 235, 128, 235}},
            {"L555 white",
             RGB_16Bit_555LE_Interleaved_To_YUV422_8Bit_Interleaved,
             {words({0x7FFF, 0x7FFF})},
             2,
             1,
             {4},
             {128, 229, 128, 229}},
            {"r55p white",
             RGB555_Interleaved_To_RGB_8Bit_Interleaved,
             {words({0x7FFF})},
             1,
             1,
             {4},
             {255, 248, 248, 248}},
            {"r48p high bytes",
             RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved,
             {words({0xFFFF}), words({0x8000}), words({0x0000})},
             1,
             1,
             {4},
             {255, 255, 128, 0}},
            {"BGRA to ARGB",
             BGRA_8Bit_Interleaved_To_ARGB_8Bit_Interleaved,
             {{1, 2, 3, 9}},
             1,
             1,
             {4},
             {255, 3, 2, 1}},
            {"24 to ARGB",
             RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved,
             {{1, 2, 3}},
             1,
             1,
             {4},
             {255, 1, 2, 3}},
            {"24BG to 24", BGR_24Bit_Interleaved_To_RGB_24Bit_Interleaved, {{1, 2, 3}}, 1, 1, {3}, {3, 2, 1}},
            {"24 to b64a",
             RGB_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved,
             {{1, 2, 3}},
             1,
             1,
             {8},
             words({0xFFFF, 257, 514, 771})},
            {"24 black to y416",
             RGB_8Bit_Interleaved_TO_YUV4444_16Bit_Interleaved,
             {{0, 0, 0}},
             1,
             1,
             {8},
             words({0xFFFF, 0, 0x8000, 0x8000})},
            {"b48r to b64a",
             RGB_48Bit_Interleaved_To_ARGB_64Bit_Interleaved,
             {words({1, 2, 3})},
             1,
             1,
             {8},
             words({0xFFFF, 1, 2, 3})},
            {"P210 to v216",
             YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved,
             {words({1, 2}), words({3}), words({4})},
             2,
             1,
             {8},
             words({3 << 6, 1 << 6, 4 << 6, 2 << 6})},
            {"P210 to y416",
             YUV422_10Bit_PlanarLE_To_YUV4444_16Bit_Interleaved,
             {words({0x3FF, 0x011}), words({0x200}), words({0x10F})},
             2,
             1,
             {16},
             words({0xFFFF, 0xFFCF, 0x8000, 0x43CF, 0xFFFF, 0x0441, 0x8000, 0x43CF})},
            {"P210 to b64a",
             YUV422_10Bit_PlanarLE_To_ARGB_64Bit_Interleaved,
             {words({940, 64}), words({512}), words({512})},
             2,
             1,
             {16},
             words({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0})},
            {"p411 to b64a",
             YUV411_8Bit_PlanarLE_To_ARGB_64Bit_Interleaved,
             {{235, 235, 235, 235}, {128}, {128}},
             4,
             1,
             {32},
             words({0xFFFF, 60574, 60260, 60622, 0xFFFF, 60574, 60260, 60622, 0xFFFF, 60574, 60260, 60622,
                    0xFFFF, 60574, 60260, 60622})},
            // 16 pixels take the vector path; the words' upper bits are noise to be masked off.
            {"P210 to ARGB",
             YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
             {repeated(words({0xFD93}), 16), repeated(words({0xFD68}), 8), repeated(words({0x0721}), 8)},
             16,
             1,
             {64},
             repeated({255, 213, 54, 21}, 16)},
            {"P410 to ARGB",
             YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
             {repeated(words({0xFD93}), 16), repeated(words({0xFD68}), 16), repeated(words({0x0721}), 16)},
             16,
             1,
             {64},
             repeated({255, 213, 54, 21}, 16)},
            {"p411 to ARGB",
             YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved,
             {KnownBytes(16, 100), KnownBytes(4, 90), KnownBytes(4, 200)},
             16,
             1,
             {64},
             repeated({255, 213, 54, 21}, 16)},
            {"2vuy to y416",
             YUV422_8Bit_Interleaved_To_YUV4444_16Bit_Interleaved,
             {{1, 2, 3, 4}},
             2,
             1,
             {16},
             words({0xFFFF, 514, 257, 771, 0xFFFF, 1028, 257, 771})},
            {"2vuy to v210",
             YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved,
             {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
             6,
             1,
             {24},
             [] {
                 // Each 8-bit sample is multiplied by 4 to become 10-bit, then three of them share
                 // a word at bits 0, 10 and 20. Samples 1, 2, 3 give 4 | 8 << 10 | 12 << 20, and
                 // the top two bits stay zero.
                 KnownBytes b = words32({4 | 8 << 10 | 12 << 20, 16 | 20 << 10 | 24 << 20,
                                         28 | 32 << 10 | 36 << 20, 40 | 44 << 10 | 48 << 20});
                 // Six pixels fill one group of 16 bytes, but the destination row is 4 × 6 = 24
                 // bytes long. The last 8 bytes must keep the fill value.
                 b.resize(24, 0xEE);
                 return b;
             }()},
            {"y420 to 420f",
             YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar,
             {{1, 2, 3, 4}, {5}, {6}},
             2,
             2,
             {4, 2},
             {1, 2, 3, 4, 5, 6}},
            {"2vuy to 420v, even rows' chroma",
             Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar,
             {{10, 1, 20, 2, 30, 3, 40, 4, 11, 5, 21, 6, 31, 7, 41, 8}},
             4,
             2,
             {8, 4},
             {1, 2, 3, 4, 5, 6, 7, 8, 10, 20, 30, 40}},
            {"4:1:0 chroma per two pairs",
             Y410_8Bit_Planar_To_Y422_8Bit_Interleaved,
             {{1, 2, 3, 4}, {9}, {8}},
             4,
             1,
             {8},
             {9, 1, 8, 2, 9, 3, 8, 4}},
            {"4:2:0 with alpha to v408",
             YUV420_8Bit_Planar_Alpha_To_V408,
             {{1, 2}, {3}, {4}, {5, 6}},
             2,
             1,
             {8},
             {3, 1, 4, 5, 3, 2, 4, 6}},
            {"4:2:2 planar to 4:2:0 planar",
             Y422_8Bit_Planar_To_Y420_8Bit_Planar,
             {{1, 2, 3, 4}, {10, 20}, {30, 40}},
             2,
             2,
             {4, 1, 1},
             {1, 2, 3, 4, 15, 35}},
            {"r48p to 12-bit fields",
             RGB_48Bit_Planar_To_ARGB_48Bit_Interleaved,
             {words({0xFFFF}), words({0x8000}), words({0x0010})},
             1,
             1,
             {6},
             words({0xFFFF, 0xFF80, 0x0001})},
            {"ARGB to RGBA",
             ARGB_8Bit_Interleaved_TO_RGBA_8Bit_Interleaved,
             {{1, 2, 3, 4}},
             1,
             1,
             {4},
             {2, 3, 4, 1}},
            {"RGBA to ARGB",
             RGBA_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved,
             {{1, 2, 3, 4}},
             1,
             1,
             {4},
             {4, 1, 2, 3}},
            {"RGBA to b64a",
             RGBA_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved,
             {{1, 2, 3, 4}},
             1,
             1,
             {8},
             words({1028, 257, 514, 771})},
            {"32-bit byte reversal",
             RGB_32Bit_Interleaved_SE_To_RGB_32Bit_BE_Interleaved,
             {{1, 2, 3, 4}},
             1,
             1,
             {4},
             {4, 3, 2, 1}},
            {"16-bit byte swap",
             RGB_16Bit_LE_Interleaved_To_RGB_16Bit_BE_Interleaved,
             {{1, 2, 3, 4}},
             2,
             1,
             {4},
             {2, 1, 4, 3}},
            {"24-bit copy",
             RGB_24Bit_Interleaved_To_RGB_24Bit_Interleaved,
             {{1, 2, 3, 4, 5, 6}},
             2,
             1,
             {6},
             {1, 2, 3, 4, 5, 6}},
            {"ARGB white to y416 HQ",
             ARGB_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved,
             {{255, 255, 255, 255}},
             1,
             1,
             {8},
             words({65535, 65535, 32639, 32639})},
            {"ARGB white to 16-bit 4:2:2 HQ",
             ARGB_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved,
             {{255, 255, 255, 255, 255, 255, 255, 255}},
             2,
             1,
             {8},
             words({0x7F7F, 0xFFFF, 0x7F7F, 0xFFFF})},
            {"y420 odd height",
             Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar,
             {{1, 2, 3, 4, 5, 6}, {7, 8}, {9, 10}},
             2,
             3,
             {12},
             {7, 1, 9, 2, 7, 3, 9, 4, 8, 5, 10, 6}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the case name in the message tells
    // which row of the table failed.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.method, c.planes, c.w, c.h, c.outSizes), c.expected) << c.what;
    }
}

// These encoders treat the picture as one run of pixels. With an odd width, handling rows on their
// own would leave the last pixel of each row without a partner.
TEST(AVMPixelConversionKnownValues, TwoPassEncodersPairPixelsAcrossRowEnds)
{
    // 3 x 2 RGB: pixels pair (0,1), (2,3), (4,5) in reading order; the middle pair spans two rows.
    const KnownBytes white(18, 255);
    // Six pixels make three pairs of four bytes, hence 12 output bytes for 18 input bytes. White
    // encodes to luma 235 with neutral chroma 128.
    const KnownBytes out = run(RGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved, {white}, 3, 2, {12});
    EXPECT_EQ(out, (KnownBytes{128, 235, 128, 235, 128, 235, 128, 235, 128, 235, 128, 235}));
    // Premultiplied RGBA with alpha 0 encodes its colour unchanged.
    const KnownBytes rgba = {200, 100, 50, 0, 200, 100, 50, 0};
    // Both inputs hold the same two pixels, with alpha last in one and first in the other. Equal
    // output shows that an alpha of 0 neither darkens the colour nor leads to a division by it.
    EXPECT_EQ(run(RGBA_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved, {rgba}, 2, 1, {4}),
              run(ARGB_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved, {{0, 200, 100, 50, 0, 200, 100, 50}},
                  2, 1, {4}));
}

TEST(AVMPixelConversionKnownValues, V210RowsHoldWholeGroups)
{
    // 1920 / 6 = 320 groups of 16 bytes make 5120 bytes, while the natural row is 4 × 1920 = 7680
    // bytes, so 2560 bytes must stay untouched.
    const uint64_t w = 1920;
    // Ten-bit samples take two bytes, so luma needs 2 * w bytes and each half-width chroma plane
    // needs w. Zero samples pack into zero bytes, so an 0xEE in the output can only be a byte that
    // was not written.
    const std::vector<KnownBytes> planes = {KnownBytes(2 * w, 0), KnownBytes(w, 0), KnownBytes(w, 0)};
    const KnownBytes out = run(YUV422_10Bit_PlanarLE_To_YUV422_10Bit_Interleaved, planes, w, 1, {4 * w});
    // 320 groups of four words; the rest of the natural 4W-byte row is left alone.
    EXPECT_EQ(std::count(out.begin(), out.begin() + 1280 * 4, 0xEE), 0);
    // std::count returns a signed type, so the unsigned byte count is cast to ptrdiff_t to keep
    // the comparison between signed values.
    EXPECT_EQ(std::count(out.begin() + 1280 * 4, out.end(), 0xEE), ptrdiff_t(4 * w - 1280 * 4));
}

TEST(AVMPixelConversionKnownValues, Fills)
{
    // The colour is given in component order, luma first, and the fill function puts it into the
    // memory order of the format.
    const int32_t colour[4] = {16, 128, 128, 0};
    KnownBytes yuv(12, 0xEE);
    ASSERT_TRUE(FillPixelColorValuesForYUV422_8Bit_Image(yuv.data(), yuv.size(), colour, 3, 2));
    // Width 3 gives rows of 6 bytes but only one whole pair. The fill writes those 4 bytes, leaves
    // the last 2 as they were and starts the second row at byte 6.
    EXPECT_EQ(yuv, (KnownBytes{128, 16, 128, 16, 0xEE, 0xEE, 128, 16, 128, 16, 0xEE, 0xEE}));

    // The same four numbers are used for two formats to show that each fill applies its own
    // component order.
    const int32_t argb[4] = {255, 1, 2, 3};
    KnownBytes px(8, 0);
    ASSERT_TRUE(FillPixelColorValuesForARGB_8Bit_Image(px.data(), px.size(), argb, 2, 1));
    // The ARGB fill stores the components in the order given, alpha first.
    EXPECT_EQ(px, (KnownBytes{255, 1, 2, 3, 255, 1, 2, 3}));
    KnownBytes y416(8, 0);
    ASSERT_TRUE(FillPixelColorValuesForYUV4444_16Bit_Image(y416.data(), y416.size(), argb, 1, 1));
    // In 'y416' the fourth component, alpha, comes first in memory and the other three follow. The
    // values go into the 16-bit words unscaled: 255 stays 255 and is not widened to 65535.
    EXPECT_EQ(y416, words({3, 255, 1, 2}));

    LogCapture log;
    EXPECT_FALSE(FillPixelColorValuesForARGB_16Bit_Image(px.data(), px.size(), argb, 2, 1)); // needs 16 bytes
    // A negative width has to be refused, not converted to a huge unsigned size.
    EXPECT_FALSE(FillPixelColorValuesForYUV422_16Bit_Image(px.data(), px.size(), argb, -1, 1));
}

} // namespace
} // namespace pellix
