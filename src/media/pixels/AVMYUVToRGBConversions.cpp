// Y'CbCr to RGB conversions: integer video-range decode into 8-bit ARGB or 16-bit ARGB.
#include "media/pixels/AVMColorArithmetic.h"
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPlaneCheck.h"
#include "media/pixels/AVMPlanarRowDriver.h"
#include "media/pixels/AVMSIMDRows.h"

namespace pellix {
namespace {

// Decodes Y'CbCr pictures into interleaved ARGB with 8 or 16 bits per component. Planar sources go
// through AVMConvertPlanarRows with a layout, an output constant and a row function, which must
// agree on pixels and bytes per group. 2vuy sources share decode2vuy, which checks the planes
// itself. Both decodeRow and decode2vuy work out the chroma terms once per group and let a
// PixelWriter turn each luma sample into a pixel.
constexpr AVMPackedOutput kARGBPixel{4, 4, 1};
constexpr AVMPackedOutput kARGBPair{8, 4, 1};
// Four pixels of 4 bytes, because in 4:1:1 four pixels share one chroma sample.
constexpr AVMPackedOutput kARGBGroupOf4{16, 4, 1};
constexpr AVMPackedOutput kARGB16Pair{16, 8, 1};
constexpr AVMPackedOutput kARGB16GroupOf4{32, 8, 1};

using PixelWriter = void (*)(uint8_t*, int32_t, const AVMChromaTerms&);

// Generic row of groups: N pixels share one chroma sample; samples are bytes or 10-bit words.
template <int N, int SampleBytes, PixelWriter Write, int OutBytes>
void decodeRow(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t groups)
{
    auto at = [](const uint8_t* p, int64_t i) -> int32_t {
        if constexpr (SampleBytes == 1) {
            return p[i];
        } else {
            // Ten-bit samples are cut to their top eight bits, so 940 becomes 235. That lets byte
            // and 10-bit input share the same chroma terms and writers. The mask discards stray
            // bits above the tenth.
            return int32_t((AVMLoad16(p + 2 * i) & 0x3FFU) >> 2);
        }
    };
    for (int64_t g = 0; g < groups; ++g) {
        // The terms depend on chroma alone, so one result serves all N pixels of the group.
        const AVMChromaTerms t = AVMChromaTermsFor(at(cb, g), at(cr, g));
        for (int i = 0; i < N; ++i) {
            // With N = 2 and OutBytes = 8, group 3 writes pixels 6 and 7 at bytes 48 and 56.
            Write(d + (N * g + i) * OutBytes, at(y, N * g + i), t);
        }
    }
}

// 4:1:1 into 16-bit ARGB through the 16-bit float decode.
void groups411To64(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t groups)
{
    for (int64_t g = 0; g < groups; ++g) {
        for (int i = 0; i < 4; ++i) {
            int32_t r, gr, b;
            // Multiplying by 257 spreads 8 bits over 16, 255 becoming 65535, to suit a decode that
            // works on 16-bit samples. It takes chroma directly, so no terms are shared between
            // the four pixels.
            SixteenBit_YUV444toSixteenBit_RGB(y[4 * g + i] * 257, cb[g] * 257, cr[g] * 257, &r, &gr, &b);
            // Alpha is set to full, 0xFFFF, because the source has none.
            AVMStore16x4(d + 8 * (4 * g + i), 0xFFFF, uint32_t(r), uint32_t(gr), uint32_t(b));
        }
    }
}

// '2vuy' rows: every 4 bytes Cb Y0 Cr Y1 give two pixels.
bool decode2vuy(AVMPixelConversionEssence* e, const char* name, PixelWriter write, uint64_t outBytesPerPixel)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, name);
    // outBytesPerPixel must equal what the writer stores: the callers pass 4 with AVMDecodeARGB8
    // and 8 with AVMDecodeARGB16. A mismatch would overlap pixels or leave gaps.
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), pairs = w / 2;
    const uint64_t l0 = c.inputStep(0, 2 * w), o0 = c.outputStep(0, outBytesPerPixel * w);
    const uint8_t* s = c.input(0, l0, 4 * pairs, h);
    // Only whole pairs are checked and written, so with an odd width the last column keeps its old
    // contents.
    uint8_t* d = c.output(0, o0, 2 * outBytesPerPixel * pairs, h);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        const uint8_t* p = s + r * l0;
        uint8_t* o = d + r * o0;
        for (uint64_t k = 0; k < pairs; ++k, p += 4) {
            const AVMChromaTerms t = AVMChromaTermsFor(p[0], p[2]);
            write(o + 2 * k * outBytesPerPixel, p[1], t);
            write(o + (2 * k + 1) * outBytesPerPixel, p[3], t);
        }
    }
    return true;
}

} // namespace

// 4:4:4 has chroma for each pixel, so here a group is a single pixel.
bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved", kAVMLayout444x10,
                                kARGBPixel, AVMDecode444x10RowSSE2);
}

// Forwards to the function above and sets up no threads here, so results and failures are the
// same.
bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_MultiCore(AVMPixelConversionEssence* e, int32_t f,
                                                              const void* x)
{
    return YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved(e, f, x);
}

bool YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved", kAVMLayout422x10,
                                kARGBPair, AVMDecode10PairsRowSSE2);
}

// decodeRow reads two-byte samples but reduces them to 8 bits first, so the 16-bit output carries
// only 8 bits of source precision.
bool YUV422_10Bit_PlanarLE_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_10Bit_PlanarLE_To_ARGB_64Bit_Interleaved", kAVMLayout422x10,
                                kARGB16Pair, decodeRow<2, 2, AVMDecodeARGB16, 8>);
}

bool YUV422_8Bit_Interleaved_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return decode2vuy(e, "YUV422_8Bit_Interleaved_To_ARGB_8Bit_Interleaved", AVMDecodeARGB8, 4);
}

bool YUV422_8Bit_Interleaved_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return decode2vuy(e, "YUV422_8Bit_Interleaved_To_ARGB_64Bit_Interleaved", AVMDecodeARGB16, 8);
}

bool YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved", kAVMLayout422, kARGBPair,
                                AVMDecodePairsRowSSE2);
}

bool YUV422_8Bit_Planar_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_8Bit_Planar_To_ARGB_64Bit_Interleaved", kAVMLayout422, kARGB16Pair,
                                decodeRow<2, 1, AVMDecodeARGB16, 8>);
}

// Also passes a function that decodes two rows at once, which works because two 4:2:0 luma rows
// share a chroma row. Both functions must keep to the same output format.
bool YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved", kAVMLayout420, kARGBPair,
                                AVMDecodePairsRowSSE2, AVMDecodePairsTwoRowsSSE2);
}

// No two-row function is given, so the chroma terms are worked out again for the second luma row
// that shares them.
bool YUV420_8Bit_Planar_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV420_8Bit_Planar_To_ARGB_64Bit_Interleaved", kAVMLayout420, kARGB16Pair,
                                decodeRow<2, 1, AVMDecodeARGB16, 8>);
}

bool YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved", kAVMLayout411,
                                kARGBGroupOf4, AVMDecode411RowSSE2);
}

// Goes through SixteenBit_YUV444toSixteenBit_RGB and not through decodeRow, so its rounding need
// not match the other 64-bit conversions.
bool YUV411_8Bit_PlanarLE_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV411_8Bit_PlanarLE_To_ARGB_64Bit_Interleaved", kAVMLayout411,
                                kARGB16GroupOf4, groups411To64);
}

} // namespace pellix
