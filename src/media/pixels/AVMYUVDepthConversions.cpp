// Y'CbCr to Y'CbCr conversions that change the sample depth: to 10-bit 'v210', 16-bit 4:2:2 and
// 16-bit 4:4:4:4 interleaved.
#include "base/Log.h"
#include "media/pixels/AVMColorArithmetic.h"
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPlaneCheck.h"
#include "media/pixels/AVMPlanarRowDriver.h"
#include "media/pixels/AVMSIMDRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pellix {
namespace {

// Repacks Y'CbCr pictures into deeper interleaved layouts, row by row, without a change of colour
// space. Planar sources bound for 16-bit output go through AVMConvertPlanarRows, which is handed
// an input layout, one of the packed-output constants and a row function; all three have to agree
// on the group size. The 'v210' paths and the 2vuy source run their own AVMPlaneCheck instead:
// steps and plane pointers are collected first, and nothing is read or written through them until
// valid() has passed. 4:2:0 reaches 'v210' in two passes over a temporary 2vuy picture.
constexpr AVMPackedOutput kTov216{8, 4, 1};
// Shared by the 10-bit and 8-bit pair functions. Both write 16 bytes for two pixels, 8 bytes each,
// so their offsets and these figures must change together.
constexpr AVMPackedOutput kToy416Pairs{16, 8, 1};
// One 4:1:1 group is four pixels of 8 bytes, hence 32, the distance groups411Toy416 moves between
// groups.
constexpr AVMPackedOutput kToy416GroupsOf4{32, 8, 1};

uint32_t ten(const uint8_t* p)
{
    return AVMLoad10(p);
}

// Writes Cb Y0 Cr Y1 as four 16-bit words per pair. The shift by 6 puts the ten bits at the top of
// the word and leaves the low six zero: 64 becomes 4096, 940 becomes 60160 and 1023 becomes 65472.
void pairs10To16(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        AVMStore16(d + 8 * k, ten(cb + 2 * k) << 6);
        AVMStore16(d + 8 * k + 2, ten(y + 4 * k) << 6);
        AVMStore16(d + 8 * k + 4, ten(cr + 2 * k) << 6);
        AVMStore16(d + 8 * k + 6, ten(y + 4 * k + 2) << 6);
    }
}

// Supplies a full alpha of 0xFFFF, because none of the callers has an alpha plane. One call fills
// 8 bytes.
void storeAYCbCr16(uint8_t* o, uint32_t y, uint32_t cb, uint32_t cr)
{
    AVMStore16x4(o, 0xFFFF, y, cb, cr);
}

uint32_t widen10(uint32_t v)
{
    return (v << 6) | (v & 0xF);
}

void pairs10Toy416(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        // Chroma is read once per pair and given to both pixels, so 4:2:2 becomes 4:4:4 by
        // repeating samples, not by interpolating them.
        const uint32_t u = widen10(ten(cb + 2 * k));
        const uint32_t v = widen10(ten(cr + 2 * k));
        storeAYCbCr16(d + 16 * k, widen10(ten(y + 4 * k)), u, v);
        storeAYCbCr16(d + 16 * k + 8, widen10(ten(y + 4 * k + 2)), u, v);
    }
}

void pairs8Toy416(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        // Multiplying by 257 copies the byte into both halves of the 16-bit word: 0 stays 0, 16
        // becomes 4112 and 255 becomes 65535.
        storeAYCbCr16(d + 16 * k, y[2 * k] * 257U, cb[k] * 257U, cr[k] * 257U);
        storeAYCbCr16(d + 16 * k + 8, y[2 * k + 1] * 257U, cb[k] * 257U, cr[k] * 257U);
    }
}

void groups411Toy416(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t groups)
{
    for (int64_t g = 0; g < groups; ++g) {
        for (int i = 0; i < 4; ++i) {
            // One Cb and one Cr serve four pixels. For g = 1 and i = 2 this reads luma 6 and
            // chroma 1 and writes at byte 48.
            storeAYCbCr16(d + 32 * g + 8 * i, y[4 * g + i] * 257U, cb[g] * 257U, cr[g] * 257U);
        }
    }
}

// One 'v210' group of six pixels from three Cb, three Cr and six Y' samples; only the first
// `words` of its four words are stored (a short row ends inside its last group).
void storeV210Group(uint8_t* o, const uint32_t cb[3], const uint32_t y[6], const uint32_t cr[3],
                    uint64_t words)
{
    // Samples are packed upwards from bit 0 in steps of ten, leaving bits 30 and 31 clear. Nothing
    // is masked here, so a value above 1023 would spill into its neighbour.
    const uint32_t w[4] = {cb[0] | y[0] << 10 | cr[0] << 20, y[1] | cb[1] << 10 | y[2] << 20,
                           cr[1] | y[3] << 10 | cb[2] << 20, y[4] | cr[2] << 10 | y[5] << 20};
    for (uint64_t i = 0; i < words && i < 4; ++i) {
        AVMStore32(o + 4 * i, w[i]);
    }
}

// Words of a 'v210' row: the words of whole six-pixel groups, cut at the last word that holds a
// sample of the picture (word i never serves a pixel below i, so W words always suffice) and at
// what the row step holds.
uint64_t v210RowWords(uint64_t width, uint64_t step)
{
    // With a large enough step, width 2 gives min(4, 2) = 2 words and width 1280 gives 214 groups,
    // or 856 words. The step term keeps a row from running into the next one when the destination
    // step is short.
    return std::min({(width + 5) / 6 * 4, width, step / 4});
}

// 10-bit sample i of a row of `count` words; samples past the row read as 0.
uint32_t sample10(const uint8_t* row, uint64_t i, uint64_t count)
{
    // The bound is tested before the load, so the last, partly filled group does not read beyond
    // the row.
    return i < count ? ten(row + 2 * i) : 0;
}

} // namespace

bool YUV422_10Bit_PlanarLE_To_YUV422_10Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "YUV422_10Bit_PlanarLE_To_YUV422_10Bit_Interleaved");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), pairs = w / 2;
    const uint64_t l0 = c.inputStep(0, 2 * w), l1 = c.inputStep(1, 2 * pairs), l2 = c.inputStep(2, 2 * pairs);
    // The word count depends on the step, so the step has to be fetched before the output plane
    // can be checked for 4 * words bytes per row.
    const uint64_t o0 = c.outputStep(0, 4 * w), words = v210RowWords(w, o0);
    const uint8_t* y = c.input(0, l0, 2 * w, h);
    const uint8_t* cb = c.input(1, l1, 2 * pairs, h);
    const uint8_t* cr = c.input(2, l2, 2 * pairs, h);
    uint8_t* d = c.output(0, o0, 4 * words, h);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        // A group takes six luma samples and three of each chroma and fills up to 16 bytes. The
        // loop condition keeps words - 4 * g at one or more, so the unsigned subtraction cannot
        // wrap.
        for (uint64_t g = 0; 4 * g < words; ++g) {
            uint32_t u[3], v[3], l[6];
            for (uint64_t i = 0; i < 3; ++i) {
                u[i] = sample10(cb + r * l1, 3 * g + i, pairs);
                v[i] = sample10(cr + r * l2, 3 * g + i, pairs);
            }
            for (uint64_t i = 0; i < 6; ++i) {
                l[i] = sample10(y + r * l0, 6 * g + i, w);
            }
            storeV210Group(d + r * o0 + 16 * g, u, l, v, words - 4 * g);
        }
    }
    return true;
}

bool YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), rowBytes = 4 * (w / 2);
    const uint64_t l0 = c.inputStep(0, 2 * w), o0 = c.outputStep(0, 4 * w), words = v210RowWords(w, o0);
    const uint8_t* s = c.input(0, l0, rowBytes, h);
    uint8_t* d = c.output(0, o0, 4 * words, h);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        const uint8_t* row = s + r * l0;
        for (uint64_t g = 0; 4 * g < words; ++g) {
            uint32_t b[12];
            for (uint64_t i = 0; i < 12; ++i) {
                const uint64_t at = 12 * g + i;
                // Six pixels are twelve 2vuy bytes. The shift by 2 scales 8 bits to 10, so 16
                // becomes 64 and 235 becomes 940; positions past the last whole pair become 0.
                b[i] = at < rowBytes ? uint32_t(row[at]) << 2 : 0;
            }
            // In Cb Y' Cr Y' order luma sits at the odd indexes, Cb at 0, 4 and 8, and Cr at 2, 6
            // and 10.
            const uint32_t u[3] = {b[0], b[4], b[8]}, v[3] = {b[2], b[6], b[10]};
            const uint32_t l[6] = {b[1], b[3], b[5], b[7], b[9], b[11]};
            storeV210Group(d + r * o0 + 16 * g, u, l, v, words - 4 * g);
        }
    }
    return true;
}

bool YUV420_8Bit_Planar_To_YUV422_10Bit_Interleaved(AVMPixelConversionEssence* e, int32_t f, const void* x)
{
    if (e == nullptr) {
        return false;
    }
    // The destination must hold the picture before the intermediate '2vuy' picture is allocated.
    AVMPlaneCheck c(*e, "YUV420_8Bit_Planar_To_YUV422_10Bit_Interleaved");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height());
    const uint64_t o0 = c.outputStep(0, 4 * w);
    // Called for its check alone; the second pass fetches the pointer again for itself.
    c.output(0, o0, 4 * v210RowWords(w, o0), h);
    if (!c.valid()) {
        return false;
    }
    // Rows are tight at 4 bytes per pixel pair, and both line sizes set below must match that. The
    // vector has to outlive both passes, which work through bare pointers into it.
    std::vector<uint8_t> packed(4 * (w / 2) * h);
    // The copy keeps the caller's input planes and replaces only the output side, so *e itself is
    // left alone.
    AVMPixelConversionEssence first = *e;
    first.outputPlanes = {packed.data()};
    first.outputPlaneBytes = {packed.size()};
    first.outputLineSizes = {4 * (w / 2)};
    first.hasOutputLineSizes = true;
    if (!YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2(&first, f, x)) {
        return false;
    }
    // Starts again from the caller's essence, not from first, to get the real output planes back;
    // only the input side is pointed at packed.
    AVMPixelConversionEssence second = *e;
    second.inputPlanes = {packed.data()};
    second.inputPlaneBytes = {packed.size()};
    second.inputLineSizes = {4 * (w / 2)};
    return YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved(&second, f, x);
}

bool YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved", kAVMLayout422x10,
                                kTov216, pairs10To16);
}

bool YUV422_10Bit_PlanarLE_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_10Bit_PlanarLE_To_YUV4444_16Bit_Interleaved", kAVMLayout422x10,
                                kToy416Pairs, pairs10Toy416);
}

bool YUV422_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved", kAVMLayout422,
                                kToy416Pairs, pairs8Toy416);
}

bool YUV411_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV411_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved", kAVMLayout411,
                                kToy416GroupsOf4, groups411Toy416);
}

// Uses the same pair function as 4:2:2, since both have one chroma sample per two pixels along a
// row. Matching luma rows to chroma rows is left to the driver and kAVMLayout420.
bool YUV420_8Bit_Planar_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV420_8Bit_Planar_To_YUV4444_16Bit_Interleaved", kAVMLayout420,
                                kToy416Pairs, pairs8Toy416);
}

bool YUV422_8Bit_Interleaved_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "YUV422_8Bit_Interleaved_To_YUV4444_16Bit_Interleaved");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), pairs = w / 2;
    const uint64_t l0 = c.inputStep(0, 2 * w), o0 = c.outputStep(0, 8 * w);
    const uint8_t* s = c.input(0, l0, 4 * pairs, h);
    uint8_t* d = c.output(0, o0, 16 * pairs, h);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        const uint8_t* p = s + r * l0;
        uint8_t* o = d + r * o0;
        for (uint64_t k = 0; k < pairs; ++k, p += 4, o += 16) {
            // Both pixels take Cb from p[0] and Cr from p[2]. An odd last column belongs to no
            // pair and is skipped.
            storeAYCbCr16(o, p[1] * 257U, p[0] * 257U, p[2] * 257U);
            storeAYCbCr16(o + 8, p[3] * 257U, p[0] * 257U, p[2] * 257U);
        }
    }
    return true;
}

// Reports failure without touching its arguments, so a null essence is harmless and the output
// stays as it was.
bool YUV422_10Bit_PlanarLE_To_YUV444_10Bit_Interleaved(AVMPixelConversionEssence*, int32_t, const void*)
{
    logf("pixel conversion {}: not available", "YUV422_10Bit_PlanarLE_To_YUV444_10Bit_Interleaved");
    return false;
}

} // namespace pellix
