// Y'CbCr to Y'CbCr conversions: repacking, bi-planar and sampling changes at 8 bits.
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

// Rearranges 8-bit Y'CbCr between planar, bi-planar and interleaved layouts, and also reduces
// 10-bit planar input to 8-bit 2vuy. Several conversions to 2vuy just hand AVMConvertPlanarRows a
// layout, an output constant and a row function; the others run their own loops behind an
// AVMPlaneCheck. In those loops the steps and plane pointers are gathered first and valid()
// decides once, so a failed check leaves the output untouched. Chroma is repeated where the target
// samples it more densely; where the target has fewer chroma rows, the interleaved source drops
// rows and the planar one averages them.
constexpr AVMPackedOutput kRepackTo2vuy{4, 2, 1};
// Eight bytes for four pixels, which is two 2vuy pairs, as groups411 writes them.
constexpr AVMPackedOutput kTo2vuyGroupsOf4{8, 2, 1};

void groups411(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t groups)
{
    for (int64_t g = 0; g < groups; ++g) {
        uint8_t* o = d + 8 * g;
        const uint8_t* l = y + 4 * g;
        // The single Cb and Cr of the group are written twice, once for each pair, since 2vuy
        // carries chroma for every two pixels.
        o[0] = cb[g], o[1] = l[0], o[2] = cr[g], o[3] = l[1];
        o[4] = cb[g], o[5] = l[2], o[6] = cr[g], o[7] = l[3];
    }
}

// Returns false in all cases, so that an entry point can log and fail in one return statement.
bool unavailable(const char* name)
{
    logf("pixel conversion {}: not available", name);
    return false;
}

} // namespace

// Packs a single row and checks nothing itself: the caller must make sure that the buffers hold
// the given number of pairs, with two luma bytes and 4 destination bytes for each.
void Y420toY422_lastrow(uint8_t* destination, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                        int32_t pairs)
{
    AVMPack2vuyRowScalar(destination, luma, cb, cr, pairs);
}

// A 4:2:0 row holds as many chroma samples as a 4:2:2 row, so the packer is the same one the
// planar 4:2:2 conversion uses. Only the layout differs, and with it the choice of chroma row for
// a luma row.
bool Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar", kAVMLayout420,
                                kRepackTo2vuy, AVMPack2vuyRowScalar);
}

bool Y422_8Bit_Planar_To_Y422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "Y422_8Bit_Planar_To_Y422_8Bit_Interleaved", kAVMLayout422, kRepackTo2vuy,
                                AVMPack2vuyRowScalar);
}

bool Y410_8Bit_Planar_To_Y422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "Y410_8Bit_Planar_To_Y422_8Bit_Interleaved");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), pairs = w / 2;
    // One chroma sample covers 4 by 4 pixels, and both counts round up so that a partial block
    // still has its sample. Width 6 gives 3 pairs and 2 samples; height 6 gives 2 chroma rows.
    const uint64_t chroma = (pairs + 1) / 2, chromaRows = (h + 3) / 4;
    const uint64_t l0 = c.inputStep(0, w), l1 = c.inputStep(1, chroma), l2 = c.inputStep(2, chroma);
    const uint64_t o0 = c.outputStep(0, 2 * w);
    const uint8_t* y = c.input(0, l0, 2 * pairs, h);
    const uint8_t* cb = c.input(1, l1, chroma, chromaRows);
    const uint8_t* cr = c.input(2, l2, chroma, chromaRows);
    uint8_t* d = c.output(0, o0, 4 * pairs, h);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h && pairs > 0; ++r) {
        // Four luma rows share one chroma row: rows 0 to 3 use chroma row 0, rows 4 to 7 use row
        // 1.
        const uint8_t* u = cb + (r / 4) * l1;
        const uint8_t* v = cr + (r / 4) * l2;
        const uint8_t* l = y + r * l0;
        uint8_t* o = d + r * o0;
        for (uint64_t k = 0; k < pairs; ++k) {
            // k / 2 gives one chroma sample to two neighbouring pairs, which makes four pixels.
            o[4 * k] = u[k / 2], o[4 * k + 1] = l[2 * k], o[4 * k + 2] = v[k / 2],
                  o[4 * k + 3] = l[2 * k + 1];
        }
    }
    return true;
}

bool Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height());
    // The loop below handles four pixels at a time and has no tail, so any other width would leave
    // columns unwritten.
    if (w % 4 != 0) {
        return c.fail("width must be a multiple of 4");
    }
    const uint64_t l0 = c.inputStep(0, 2 * w), o0 = c.outputStep(0, w), o1 = c.outputStep(1, w);
    const uint8_t* s = c.input(0, l0, 2 * w, h);
    uint8_t* yd = c.output(0, o0, w, h);
    // A chroma row is w bytes, w / 2 samples each of Cb and Cr. The row count rounds up so that
    // the last luma row of an odd height has chroma too.
    uint8_t* cd = c.output(1, o1, w, (h + 1) / 2);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        const uint8_t* row = s + r * l0;
        uint8_t* yo = yd + r * o0;
        uint8_t* co = cd + (r / 2) * o1;
        for (uint64_t g = 0; g < w / 4; ++g) {
            const uint8_t* p = row + 8 * g;
            yo[4 * g] = p[1], yo[4 * g + 1] = p[3], yo[4 * g + 2] = p[5], yo[4 * g + 3] = p[7];
            // Only even source rows supply chroma; that of odd rows is dropped, not averaged in.
            // Source rows 0 and 2 fill chroma rows 0 and 1.
            if (r % 2 == 0) {
                co[4 * g] = p[0], co[4 * g + 1] = p[2], co[4 * g + 2] = p[4], co[4 * g + 3] = p[6];
            }
        }
    }
    return true;
}

// Samples are copied as they are, with no range scaling, so the output has whatever range the
// source has.
bool Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_VideoRange(AVMPixelConversionEssence* e, int32_t f,
                                                            const void* x)
{
    return Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar(e, f, x);
}

// Does the same work and writes the same bytes as the VideoRange entry point; here too the source
// decides the range.
bool Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_FullRange(AVMPixelConversionEssence* e, int32_t f,
                                                           const void* x)
{
    return Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar(e, f, x);
}

bool YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), pairs = w / 2, chromaRows = (h + 1) / 2;
    const uint64_t l0 = c.inputStep(0, w), l1 = c.inputStep(1, pairs), l2 = c.inputStep(2, pairs);
    const uint64_t o0 = c.outputStep(0, w), o1 = c.outputStep(1, w);
    const uint8_t* y = c.input(0, l0, w, h);
    const uint8_t* cb = c.input(1, l1, pairs, chromaRows);
    const uint8_t* cr = c.input(2, l2, pairs, chromaRows);
    uint8_t* yd = c.output(0, o0, w, h);
    uint8_t* cd = c.output(1, o1, 2 * pairs, chromaRows);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h && w > 0; ++r) {
        // Copied row by row because the source and destination steps may differ. The w > 0 test
        // keeps memcpy from being called for empty rows.
        std::memcpy(yd + r * o0, y + r * l0, w);
    }
    for (uint64_t r = 0; r < chromaRows; ++r) {
        uint8_t* o = cd + r * o1;
        for (uint64_t j = 0; j < pairs; ++j) {
            // Weaves the two chroma planes into one, Cb first and Cr second.
            o[2 * j] = cb[r * l1 + j];
            o[2 * j + 1] = cr[r * l2 + j];
        }
    }
    return true;
}

bool YUV420_8Bit_Planar_Alpha_To_V408(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "YUV420_8Bit_Planar_Alpha_To_V408");
    // Chroma sizes round up, so an odd last column or row has a sample of its own: width 5 needs 3
    // samples, and pixel 4 reads index 2.
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), chroma = (w + 1) / 2,
                   chromaRows = (h + 1) / 2;
    const uint64_t l0 = c.inputStep(0, w), l1 = c.inputStep(1, chroma), l2 = c.inputStep(2, chroma);
    const uint64_t l3 = c.inputStep(3, w), o0 = c.outputStep(0, 4 * w);
    const uint8_t* y = c.input(0, l0, w, h);
    const uint8_t* cb = c.input(1, l1, chroma, chromaRows);
    const uint8_t* cr = c.input(2, l2, chroma, chromaRows);
    const uint8_t* a = c.input(3, l3, w, h);
    uint8_t* d = c.output(0, o0, 4 * w, h);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        uint8_t* o = d + r * o0;
        for (uint64_t k = 0; k < w; ++k) {
            // The output order is Cb, Y', Cr, alpha. Chroma is repeated over 2 by 2 pixels, and
            // alpha comes from the fourth plane without scaling.
            o[4 * k] = cb[(r / 2) * l1 + k / 2];
            o[4 * k + 1] = y[r * l0 + k];
            o[4 * k + 2] = cr[(r / 2) * l2 + k / 2];
            o[4 * k + 3] = a[r * l3 + k];
        }
    }
    return true;
}

bool YUV420_Planar_To_YUV420_Planar(AVMPixelConversionEssence* e, int32_t flag, const void*)
{
    constexpr const char* name = "YUV420_Planar_To_YUV420_Planar";
    // A non-zero flag is turned away in the same way as a null essence, before any plane is looked
    // at.
    if (e == nullptr || flag != 0) {
        return unavailable(name);
    }
    AVMPlaneCheck c(*e, name);
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height());
    const uint64_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint64_t widths[3] = {w, cw, cw}, heights[3] = {h, ch, ch};
    const uint8_t* src[3];
    uint8_t* dst[3];
    uint64_t ls[3], os[3];
    // All three planes go through the check before the first copy, so a bad last plane cannot
    // leave a half-written picture.
    for (size_t p = 0; p < 3; ++p) {
        ls[p] = c.inputStep(p, widths[p]);
        os[p] = c.outputStep(p, widths[p]);
        src[p] = c.input(p, ls[p], widths[p], heights[p]);
        dst[p] = c.output(p, os[p], widths[p], heights[p]);
    }
    if (!c.valid()) {
        return false;
    }
    for (size_t p = 0; p < 3; ++p) {
        for (uint64_t r = 0; r < heights[p] && widths[p] > 0; ++r) {
            std::memcpy(dst[p] + r * os[p], src[p] + r * ls[p], widths[p]);
        }
    }
    return true;
}

// Ignores its arguments, logs and fails; nothing is written.
bool YUV420_Interleaved_To_YUV420_Planar(AVMPixelConversionEssence*, int32_t, const void*)
{
    return unavailable("YUV420_Interleaved_To_YUV420_Planar");
}

bool Y422_8Bit_Planar_To_Y420_8Bit_Planar(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "Y422_8Bit_Planar_To_Y420_8Bit_Planar");
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint64_t l0 = c.inputStep(0, w), o0 = c.outputStep(0, w);
    const uint8_t* y = c.input(0, l0, w, h);
    uint8_t* yd = c.output(0, o0, w, h);
    const uint8_t* src[2];
    uint8_t* dst[2];
    uint64_t ls[2], os[2];
    for (size_t p = 0; p < 2; ++p) {
        // Indexes 0 and 1 stand for planes 1 and 2. The source chroma has all h rows, the
        // destination half as many, rounded up.
        ls[p] = c.inputStep(p + 1, cw);
        os[p] = c.outputStep(p + 1, cw);
        src[p] = c.input(p + 1, ls[p], cw, h);
        dst[p] = c.output(p + 1, os[p], cw, ch);
    }
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h && w > 0; ++r) {
        std::memcpy(yd + r * o0, y + r * l0, w);
    }
    // Each destination chroma row averages the two source rows it covers.
    for (size_t p = 0; p < 2; ++p) {
        for (uint64_t r = 0; r < ch; ++r) {
            const uint8_t* a = src[p] + 2 * r * ls[p];
            // With an odd height the last source row has no partner and is averaged with itself,
            // which leaves it unchanged: for h = 5, r = 2 reads row 4 twice.
            const uint8_t* b = 2 * r + 1 < h ? a + ls[p] : a;
            for (uint64_t k = 0; k < cw; ++k) {
                // The sum is an int, so 255 + 255 does not wrap. The shift rounds down: 100 and
                // 101 give 100.
                dst[p][r * os[p] + k] = uint8_t((a[k] + b[k]) >> 1);
            }
        }
    }
    return true;
}

// The layout groups 4:4:4 samples in pairs, because a 2vuy unit holds two pixels but one Cb and
// one Cr. How two chroma samples become one is up to the row function.
bool YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved", kAVMLayout444x10Pairs,
                                kRepackTo2vuy, AVMPack444x10To2vuyRowScalar);
}

// The output unit is the same 4 bytes per pair as for 8-bit input; the reduction from 10 bits is
// the row function's job.
bool YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved", kAVMLayout422x10,
                                kRepackTo2vuy, AVMPack10To2vuyRowScalar);
}

bool YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved", kAVMLayout411,
                                kTo2vuyGroupsOf4, groups411);
}

// Runs the plain groups411 loop through the function above, so results and failures are identical.
bool YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* e, int32_t f,
                                                          const void* x)
{
    return YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved(e, f, x);
}

} // namespace pellix
