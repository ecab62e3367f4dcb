// The vector members give the bytes of their scalar twins for every width (leftovers included),
// odd heights, padded and odd line sizes and unaligned base addresses.
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMSIMDRows.h"

#include "PixelTestPlanes.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::TestPlane;

// One vector conversion and the scalar one it must match byte for byte. The two formats size the
// planes, and the name shows up in failure messages.
struct Twin {
    const char* name;
    AVMPixelFormat in, out;
    AVMPixelConversionMethod vector, scalar;
};

// Each output format here is a single packed plane, which run() relies on when it takes the first
// destination shape.
const Twin kTwins[] = {
        {"y420", kAVMPixelFormat_y420, kAVMPixelFormat_2vuy,
         YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2,
         Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar},
        {"p442", kAVMPixelFormat_p442, kAVMPixelFormat_2vuy,
         Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2, Y422_8Bit_Planar_To_Y422_8Bit_Interleaved},
        {"P410", kAVMPixelFormat_P410, kAVMPixelFormat_2vuy,
         YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2,
         YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved},
        {"P210", kAVMPixelFormat_P210, kAVMPixelFormat_2vuy,
         YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2,
         YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved},
        {"p411", kAVMPixelFormat_p411, kAVMPixelFormat_2vuy,
         YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved_SSE2,
         YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved},
        {"r48p", kAVMPixelFormat_r48p, kAVMPixelFormat_32ARGB,
         RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2, RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved},
};

// Padding is the number of extra bytes between rows, and offset the number of bytes in front of
// the first row. An odd padding can shift the alignment from one row to the next.
struct SSE2Layout {
    uint64_t padding;
    size_t offset;
};

std::vector<TestPlane> sources(const Twin& t, uint64_t w, uint64_t h, const SSE2Layout& l)
{
    std::vector<TestPlane> planes;
    // The seed depends on the size alone, so a failure repeats with the same data. Each plane
    // takes the next seed, so equal-sized chroma planes differ and a swap of the two shows: a 16x1
    // picture uses 113, 114 and 115.
    uint32_t seed = uint32_t(w * 7 + h);
    for (auto s : test::sourceShapes(t.in, w, h)) {
        planes.emplace_back(s, l.padding, l.offset);
        planes.back().randomise(seed++); // upper bits of 10-bit words left random on purpose
    }
    return planes;
}

// Runs one conversion into a fresh destination and returns its whole storage, including the offset
// bytes and the padding between rows, so a stray write there by just one of the twins breaks the
// comparison.
std::vector<uint8_t> run(AVMPixelConversionMethod m, const Twin& t, const std::vector<TestPlane>& src,
                         uint64_t w, uint64_t h, const SSE2Layout& l)
{
    std::vector<TestPlane> dst;
    dst.emplace_back(test::destinationShapes(t.out, w, h)[0], l.padding, l.offset);
    // Both twins start from the same known fill, so bytes that neither writes compare equal.
    dst.back().fill(0x5A);
    // The essence points into src and dst, so dst must not grow or go away before the conversion
    // has run.
    AVMPixelConversionEssence e = test::essenceOver(src, dst, w, h, true);
    EXPECT_TRUE(m(&e, 1, nullptr));
    return dst.back().storage();
}

TEST(AVMSSE2Conversions, VectorMembersEqualTheirScalarTwins)
{
    // An SSE2 register holds 16 bytes, so the widths sit below, on and just above 16 to reach the
    // leftover code with and without full vectors before it. The odd heights leave a last luma row
    // without a partner in 4:2:0.
    const uint64_t widths[] = {1, 2, 3, 15, 16, 17, 33, 1919, 1920};
    const uint64_t heights[] = {1, 3, 4};
    const SSE2Layout layouts[] = {{0, 0}, {1, 1}, {13, 3}, {64, 7}};
    for (const Twin& t : kTwins) {
        for (uint64_t w : widths) {
            for (uint64_t h : heights) {
                for (const SSE2Layout& l : layouts) {
                    // Both twins read the same source planes, so the conversion is the one thing
                    // that differs between the two results.
                    const auto src = sources(t, w, h, l);
                    EXPECT_EQ(run(t.vector, t, src, w, h, l), run(t.scalar, t, src, w, h, l))
                            << t.name << " " << w << "x" << h << " padding " << l.padding << " offset "
                            << l.offset;
                }
            }
        }
    }
}

using RowKernel = void (*)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int64_t);

TEST(AVMSSE2Conversions, VectorRowsEqualScalarRowsAtAnyAddress)
{
    // A unit is the smallest group of pixels a row function handles, and its size varies: a pair
    // is 2 luma bytes and 1 byte from each chroma plane for 8 output bytes, while a 4:1:1 unit
    // covers 4 pixels and gives 16. For the RGB rows the three inputs are colour planes instead.
    struct RowTwin {
        RowKernel vector, scalar;
        int lumaBytesPerUnit, chromaBytesPerUnit, outBytesPerUnit;
    };
    const RowTwin rows[] = {
            {AVMDecodePairsRowSSE2, AVMDecodePairsRowScalar, 2, 1, 8},
            {AVMPack2vuyRowSSE2, AVMPack2vuyRowScalar, 2, 1, 4},
            {AVMPack10To2vuyRowSSE2, AVMPack10To2vuyRowScalar, 4, 2, 4},
            {AVMPack444x10To2vuyRowSSE2, AVMPack444x10To2vuyRowScalar, 4, 4, 4},
            {AVMRGB48PlanarRowSSE2, AVMRGB48PlanarRowScalar, 2, 2, 4},
            {AVMDecode10PairsRowSSE2, AVMDecode10PairsRowScalar, 4, 2, 8},
            {AVMDecode444x10RowSSE2, AVMDecode444x10RowScalar, 2, 2, 4},
            {AVMDecode411RowSSE2, AVMDecode411RowScalar, 4, 1, 16},
    };
    for (const RowTwin& r : rows) {
        // Zero units must leave the output alone; its storage then holds just the offset bytes, or
        // nothing at all.
        for (int64_t units : {0, 1, 7, 8, 9, 15, 16, 17, 31, 33, 960}) {
            for (size_t offset : {0, 1, 5}) {
                const uint64_t n = uint64_t(units);
                // The third plane sits one byte further on, so a row function cannot assume that
                // its inputs share an alignment.
                TestPlane y({n * r.lumaBytesPerUnit, 1}, 0, offset),
                        cb({n * r.chromaBytesPerUnit, 1}, 0, offset),
                        cr({n * r.chromaBytesPerUnit, 1}, 0, offset + 1);
                y.randomise(1), cb.randomise(2), cr.randomise(3);
                // Storage starts zeroed in both outputs, so the bytes before the base must still
                // match afterwards.
                TestPlane a({n * r.outBytesPerUnit, 1}, 0, offset), b({n * r.outBytesPerUnit, 1}, 0, offset);
                r.vector(a.base(), y.base(), cb.base(), cr.base(), units);
                r.scalar(b.base(), y.base(), cb.base(), cr.base(), units);
                EXPECT_EQ(a.storage(), b.storage()) << units << " units at offset " << offset;
            }
        }
    }
}

// The two-row function decodes two luma rows against one shared chroma row, as 4:2:0 needs. It
// must give what two scalar calls with the same cb and cr give.
TEST(AVMSSE2Conversions, TwoRowDecodeEqualsTwoScalarRows)
{
    for (int64_t pairs : {0, 1, 7, 8, 9, 17, 960}) {
        for (size_t offset : {0, 3}) {
            const uint64_t n = uint64_t(pairs);
            // The two luma rows get different offsets, and at offset 3 the two output rows differ
            // in alignment as well.
            TestPlane y0({2 * n, 1}, 0, offset), y1({2 * n, 1}, 0, offset + 1), cb({n, 1}, 0, offset),
                    cr({n, 1});
            y0.randomise(4), y1.randomise(5), cb.randomise(6), cr.randomise(7);
            TestPlane a0({8 * n, 1}, 0, offset), a1({8 * n, 1}), b0({8 * n, 1}, 0, offset), b1({8 * n, 1});
            AVMDecodePairsTwoRowsSSE2(a0.base(), a1.base(), y0.base(), y1.base(), cb.base(), cr.base(),
                                      pairs);
            AVMDecodePairsRowScalar(b0.base(), y0.base(), cb.base(), cr.base(), pairs);
            AVMDecodePairsRowScalar(b1.base(), y1.base(), cb.base(), cr.base(), pairs);
            EXPECT_EQ(a0.storage(), b0.storage()) << pairs;
            EXPECT_EQ(a1.storage(), b1.storage()) << pairs;
        }
    }
}

} // namespace
} // namespace pellix
