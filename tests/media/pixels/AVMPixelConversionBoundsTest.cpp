// Every function the registry lists, run over planes of exactly the size a picture needs (and no
// more): it converts inside them, and a picture larger than its planes fails without writing.
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPixelConverter.h"

#include "PixelTestPlanes.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <set>

namespace pellix {
namespace {

using test::TestPlane;

// One registered function together with the format pair it is listed for, since the planes to
// build depend on the pair.
struct Pair {
    AVMPixelFormat in, out;
    AVMPixelConversionMethod method;
};

// Asks the registry about every ordered pair of formats, including a format with itself. The set
// drops repeated formats so that no pair is asked twice, and a pair without methods adds nothing.
std::vector<Pair> everyListedConversion()
{
    std::vector<Pair> pairs;
    std::set<AVMPixelFormat> formats;
    for (AVMPixelFormat f : AVMPixelConverter::allPixelFormats()) {
        formats.insert(f);
    }
    for (AVMPixelFormat in : formats) {
        for (AVMPixelFormat out : formats) {
            const auto methods = AVMPixelConverter::intersectionOfInputMethodsForPixelFormat(in, out);
            for (AVMPixelConversionMethod m : methods.value_or(AVMPixelConversionMethodList{})) {
                pairs.push_back({in, out, m});
            }
        }
    }
    return pairs;
}

// Whether the function can convert a W x H picture of the pair at all.
bool performable(const Pair& p, uint64_t w)
{
    if (p.method == YUV422_10Bit_PlanarLE_To_YUV444_10Bit_Interleaved) {
        return false; // no 'v410' writer exists
    }
    // The widths used here are at least 1, so this function is expected to refuse each of them.
    if (p.method == RGB_48Bit_Planar_To_ARGB_32Bit_In_ARGB_64BitSpace_Interleaved) {
        return w == 0; // writes 8 bytes per pixel, twice what a 32-bit ARGB plane holds
    }
    // Packed 4:2:2 to these two 4:2:0 formats needs a width divisible by four: 8 and 12 convert,
    // while 1, 2, 3, 17 and 33 must be refused.
    const bool fromPacked422 =
            p.in == kAVMPixelFormat_2vuy && (p.out == kAVMPixelFormat_420v || p.out == kAVMPixelFormat_420f);
    return !fromPacked422 || w % 4 == 0;
}

// The offset shifts source and destination planes alike. Padding goes to the destination only with
// line sizes, since without them the function is not told about a wider row.
struct BoundsLayout {
    uint64_t padding;
    size_t offset;
    bool destinationLineSizes;
};

struct Planes {
    std::vector<TestPlane> src, dst;
};

// Builds noise in the sources and a 0xA5 fill in the destinations. Ten-bit sources are masked so
// that no sample exceeds the range its format can hold.
Planes planesFor(const Pair& p, uint64_t w, uint64_t h, const BoundsLayout& layout, uint32_t seed)
{
    Planes planes;
    for (auto s : test::sourceShapes(p.in, w, h)) {
        planes.src.emplace_back(s, layout.padding, layout.offset);
        planes.src.back().randomise(seed++);
        if (test::isTenBit(p.in)) {
            planes.src.back().maskTo10Bits();
        }
    }
    for (auto s : test::destinationShapes(p.out, w, h)) {
        planes.dst.emplace_back(s, layout.destinationLineSizes ? layout.padding : 0, layout.offset);
        planes.dst.back().fill(0xA5);
    }
    return planes;
}

TEST(AVMPixelConversionBounds, EveryListedConversionStaysInsideExactPlanes)
{
    const auto pairs = everyListedConversion();
    // Without this lower limit an empty or shrunken registry would let the loops below pass while
    // testing little.
    ASSERT_GT(pairs.size(), 60U);
    const std::pair<uint64_t, uint64_t> sizes[] = {{1, 1}, {2, 2}, {3, 3}, {8, 1}, {12, 5}, {17, 3}, {33, 4}};
    const BoundsLayout layouts[] = {{0, 0, false}, {7, 3, true}, {16, 1, false}};
    // Captures the messages of the pairs that are expected to fail.
    LogCapture quiet;
    for (const Pair& p : pairs) {
        for (auto [w, h] : sizes) {
            for (const BoundsLayout& layout : layouts) {
                Planes planes = planesFor(p, w, h, layout, uint32_t(w * 31 + h));
                AVMPixelConversionEssence e =
                        test::essenceOver(planes.src, planes.dst, w, h, layout.destinationLineSizes);
                // Checks both directions: a function that converts a picture it should refuse
                // fails the test just like one that refuses a picture it should convert.
                EXPECT_EQ(p.method(&e, 1, nullptr), performable(p, w))
                        << std::hex << p.in << " -> " << p.out << std::dec << " at " << w << "x" << h
                        << " padding " << layout.padding;
            }
        }
    }
}

TEST(AVMPixelConversionBounds, APictureLargerThanItsPlanesFailsWithoutWriting)
{
    LogCapture log;
    for (const Pair& p : everyListedConversion()) {
        // These amounts are added to a 12x4 picture, giving 28x4, 12x6 and a width of 2^40 + 12
        // with 5 rows. The last does not fit in 32 bits, so size arithmetic that wrapped could
        // make it look small enough. The plane width of 12 is a multiple of four.
        for (auto [dw, dh] : {std::pair<uint64_t, uint64_t>{16, 0}, {0, 2}, {1ULL << 40, 1}}) {
            Planes planes = planesFor(p, 12, 4, {0, 0, false}, 7);
            AVMPixelConversionEssence e = test::essenceOver(planes.src, planes.dst, 12 + dw, 4 + dh, false);
            EXPECT_FALSE(p.method(&e, 1, nullptr)) << std::hex << p.in << " -> " << p.out;
            for (const TestPlane& d : planes.dst) {
                EXPECT_EQ(std::count(d.storage().begin(), d.storage().end(), 0xA5),
                          ptrdiff_t(d.storage().size()))
                        << std::hex << p.in << " -> " << p.out;
            }
        }
    }
    EXPECT_FALSE(log.lines().empty());
}

TEST(AVMPixelConversionBounds, BadLineSizesAndMissingPlanesFail)
{
    LogCapture log;
    std::vector<TestPlane> src, dst;
    for (auto s : test::sourceShapes(kAVMPixelFormat_y420, 16, 4)) {
        src.emplace_back(s);
    }
    dst.emplace_back(test::destinationShapes(kAVMPixelFormat_2vuy, 16, 4)[0]);
    AVMPixelConversionEssence e = test::essenceOver(src, dst, 16, 4, true);

    // Each copy points at the same planes and changes one field, leaving e itself intact for the
    // successful call at the end.
    AVMPixelConversionEssence shortRows = e;
    shortRows.inputLineSizes[0] = 15; // rows would overlap and the last would leave the plane
    EXPECT_FALSE(YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2(&shortRows, 1, nullptr));

    AVMPixelConversionEssence longRows = e;
    // A row of 16 pixels takes 32 bytes, so the last row would end at 3 * 40 + 32 = 152.
    longRows.outputLineSizes[0] = 40; // 4 rows every 40 bytes need more than 128 bytes
    EXPECT_FALSE(YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2(&longRows, 1, nullptr));

    AVMPixelConversionEssence noPlane = e;
    noPlane.inputPlanes[2] = nullptr;
    EXPECT_FALSE(Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar(&noPlane, 1, nullptr));

    AVMPixelConversionEssence noExtent = e;
    noExtent.outputPlaneBytes[0] = 0;
    EXPECT_FALSE(YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved(&noExtent, 1, nullptr));

    EXPECT_FALSE(YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved(nullptr, 1, nullptr));
    // The unchanged request succeeds with the same function that refused both altered line sizes,
    // so those refusals came from the line sizes and not from the planes.
    EXPECT_TRUE(YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2(&e, 1, nullptr));
    // A failure message carries the name of the function that refused.
    EXPECT_TRUE(log.contains("YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2"));
}

} // namespace
} // namespace pellix
