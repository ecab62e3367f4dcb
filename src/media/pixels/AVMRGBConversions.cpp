// RGB to RGB conversions: byte-order changes, sample-width changes and row copies.
#include "base/Log.h"
#include "media/pixels/AVMColorArithmetic.h"
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPlaneCheck.h"
#include "media/pixels/AVMPlanarRowDriver.h"
#include "media/pixels/AVMSIMDRows.h"

#include <cstring>

namespace pellix {
namespace {

// Writes one destination pixel from one source pixel.
using PixelMap = void (*)(uint8_t* out, const uint8_t* in);

// Row by row over single-plane pictures: each source pixel of inBytes maps to outBytes. The map is
// a template argument so that it is inlined into the pixel loop.
template <PixelMap map, uint64_t inBytes, uint64_t outBytes>
bool mapPixels(AVMPixelConversionEssence* e, const char* name)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, name);
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height());
    // The least a row needs is inBytes * w in the source and outBytes * w in the destination: RGB
    // to ARGB at width 5 asks for 15 and 20 bytes. The steps come first because c.input and
    // c.output take them as arguments.
    const uint64_t l0 = c.inputStep(0, inBytes * w), o0 = c.outputStep(0, outBytes * w);
    const uint8_t* s = c.input(0, l0, inBytes * w, h);
    uint8_t* d = c.output(0, o0, outBytes * w, h);
    // s and d must not be used before this test. When it fails, nothing has been written to the
    // destination.
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        // Each row starts from the base again, so padding at a row's end is skipped: with 15 bytes
        // of pixels and a step of 16, row 2 begins at byte 32.
        const uint8_t* in = s + r * l0;
        uint8_t* out = d + r * o0;
        for (uint64_t x = 0; x < w; ++x, in += inBytes, out += outBytes) {
            // Several maps read source bytes after writing destination bytes, so the two pixels
            // must not share memory. bgrToRGB run in place would turn 1, 2, 3 into 3, 2, 3,
            // because o[0] is overwritten before i[0] is read.
            map(out, in);
        }
    }
    return true;
}

void rgbToARGB(uint8_t* o, const uint8_t* i)
{
    o[0] = 255, o[1] = i[0], o[2] = i[1], o[3] = i[2];
}
void bgraToARGB(uint8_t* o, const uint8_t* i)
{
    // The source's fourth byte is dropped and the pixel becomes opaque. reverse32 makes the same
    // byte order but keeps that byte as alpha.
    o[0] = 255, o[1] = i[2], o[2] = i[1], o[3] = i[0];
}
void rgb555ToARGB(uint8_t* o, const uint8_t* i)
{
    const uint32_t w = AVMLoad16(i);
    // Each 5-bit field is shifted up with zeros below it, so a full field of 31 becomes 248, not
    // 255. The word 0x7C00 gives 255, 248, 0, 0, and bit 15 is ignored.
    o[0] = 255, o[1] = uint8_t(((w >> 10) & 31) << 3), o[2] = uint8_t(((w >> 5) & 31) << 3),
    o[3] = uint8_t((w & 31) << 3);
}
void rgb48ToARGB64(uint8_t* o, const uint8_t* i)
{
    AVMStore16x4(o, 0xFFFF, AVMLoad16(i), AVMLoad16(i + 2), AVMLoad16(i + 4));
}
void rgbToARGB64(uint8_t* o, const uint8_t* i)
{
    // Multiplying by 257 repeats the byte in both halves of the word, so 0x80 becomes 0x8080 and
    // 255 becomes 65535; a shift by 8 alone would stop at 65280.
    AVMStore16x4(o, 0xFFFF, i[0] * 257U, i[1] * 257U, i[2] * 257U);
}
void bgrToRGB(uint8_t* o, const uint8_t* i)
{
    o[0] = i[2], o[1] = i[1], o[2] = i[0];
}
void argbToRGBA(uint8_t* o, const uint8_t* i)
{
    o[0] = i[1], o[1] = i[2], o[2] = i[3], o[3] = i[0];
}
void rgbaToARGB(uint8_t* o, const uint8_t* i)
{
    o[0] = i[3], o[1] = i[0], o[2] = i[1], o[3] = i[2];
}
void rgbaToARGB64(uint8_t* o, const uint8_t* i)
{
    AVMStore16x4(o, i[3] * 257U, i[0] * 257U, i[1] * 257U, i[2] * 257U);
}
void reverse32(uint8_t* o, const uint8_t* i)
{
    o[0] = i[3], o[1] = i[2], o[2] = i[1], o[3] = i[0];
}
void swap16(uint8_t* o, const uint8_t* i)
{
    // The swap is its own inverse, so the map serves both directions.
    o[0] = i[1], o[1] = i[0];
}
void copy4(uint8_t* o, const uint8_t* i)
{
    std::memcpy(o, i, 4);
}

// Planar 16-bit R, G, B (planes as rows of W words) into 4 or 8 bytes per pixel.
void rgb48PlanarTo64Space(uint8_t* d, const uint8_t* r, const uint8_t* g, const uint8_t* b, int64_t pixels)
{
    for (int64_t i = 0; i < pixels; ++i) {
        // A colour word 0xABCD is stored as 0x00AB, with its high byte in the low half of the
        // output word, while the alpha word is fully set.
        AVMStore16x4(d + 8 * i, 0xFFFF, AVMLoad16(r + 2 * i) >> 8, AVMLoad16(g + 2 * i) >> 8,
                     AVMLoad16(b + 2 * i) >> 8);
    }
}

// Four 12-bit fields A:R:G:B (A = 0xFFF, colours v >> 4) in three native 16-bit words.
void rgb48PlanarTo48(uint8_t* d, const uint8_t* r, const uint8_t* g, const uint8_t* b, int64_t pixels)
{
    for (int64_t i = 0; i < pixels; ++i) {
        const uint32_t R = AVMLoad16(r + 2 * i) >> 4, G = AVMLoad16(g + 2 * i) >> 4,
                       B = AVMLoad16(b + 2 * i) >> 4;
        // With R = 0xABC, G = 0xDEF and B = 0x123 after the shifts, the words are 0xFFFA, 0xBCDE
        // and 0xF123, so R and G are each split over two words. 0xFFFF << 4 has 20 bits, of which
        // the 16-bit store keeps the lower 16.
        AVMStore16(d + 6 * i, (0xFFFU << 4) | (R >> 8));
        AVMStore16(d + 6 * i + 2, ((R & 0xFF) << 8) | (G >> 4));
        AVMStore16(d + 6 * i + 4, ((G & 0xF) << 12) | B);
    }
}

} // namespace

bool RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<rgbToARGB, 3, 4>(e, "RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved");
}

bool RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved_1D_GPU(AVMPixelConversionEssence* e, int32_t f,
                                                          const void* x)
{
    // Runs the same CPU loop, and the plane check gets the plain conversion's name.
    return RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved(e, f, x);
}

bool BGRA_8Bit_Interleaved_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<bgraToARGB, 4, 4>(e, "BGRA_8Bit_Interleaved_To_ARGB_8Bit_Interleaved");
}

bool RGB555_Interleaved_To_RGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    // The output is four bytes per pixel with alpha first, so the destination row must hold 4 * w
    // bytes although the name speaks of RGB.
    return mapPixels<rgb555ToARGB, 2, 4>(e, "RGB555_Interleaved_To_RGB_8Bit_Interleaved");
}

bool RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved", kAVMLayoutRGB48Planar,
                                {4, 4, 1}, AVMRGB48PlanarRowScalar);
}

bool RGB_48Bit_Planar_To_ARGB_32Bit_In_ARGB_64BitSpace_Interleaved(AVMPixelConversionEssence* e, int32_t,
                                                                   const void*)
{
    return AVMConvertPlanarRows(e, "RGB_48Bit_Planar_To_ARGB_32Bit_In_ARGB_64BitSpace_Interleaved",
                                kAVMLayoutRGB48Planar, {8, 8, 1}, rgb48PlanarTo64Space);
}

bool RGB_48Bit_Planar_To_ARGB_48Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "RGB_48Bit_Planar_To_ARGB_48Bit_Interleaved", kAVMLayoutRGB48Planar,
                                {6, 6, 1}, rgb48PlanarTo48);
}

bool RGB_48Bit_Interleaved_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<rgb48ToARGB64, 6, 8>(e, "RGB_48Bit_Interleaved_To_ARGB_64Bit_Interleaved");
}

bool RGB_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<rgbToARGB64, 3, 8>(e, "RGB_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved");
}

bool BGR_24Bit_Interleaved_To_RGB_24Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<bgrToRGB, 3, 3>(e, "BGR_24Bit_Interleaved_To_RGB_24Bit_Interleaved");
}

bool ARGB_8Bit_Interleaved_TO_RGBA_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<argbToRGBA, 4, 4>(e, "ARGB_8Bit_Interleaved_TO_RGBA_8Bit_Interleaved");
}

bool RGBA_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<rgbaToARGB, 4, 4>(e, "RGBA_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved");
}

bool RGBA_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<rgbaToARGB64, 4, 8>(e, "RGBA_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved");
}

bool RGB_Interleaved_To_RGB_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, "RGB_Interleaved_To_RGB_Interleaved");
    // With 0 the row length would be 0 and the call would succeed without copying anything, so it
    // is refused before the planes are looked at. 64 is the largest size accepted.
    if (e->bytesPerPixel == 0 || e->bytesPerPixel > 64) {
        return c.fail("no usable bytes per pixel given");
    }
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height()), row = w * e->bytesPerPixel;
    const uint64_t l0 = c.inputStep(0, row), o0 = c.outputStep(0, row);
    const uint8_t* s = c.input(0, l0, row, h);
    uint8_t* d = c.output(0, o0, row, h);
    if (!c.valid()) {
        return false;
    }
    // A row length of 0 skips the loop and still counts as success. memmove lets a row overlap its
    // own destination, which the per-pixel maps do not allow.
    for (uint64_t r = 0; r < h && row > 0; ++r) {
        std::memmove(d + r * o0, s + r * l0, row);
    }
    return true;
}

bool RGB_24Bit_Interleaved_To_RGB_24Bit_Interleaved(AVMPixelConversionEssence* e, int32_t f, const void* x)
{
    if (e != nullptr) {
        // This overwrites the caller's bytesPerPixel, and the value stays there after the return.
        // A null e is passed on, since the shared copy rejects it.
        e->bytesPerPixel = 3;
    }
    return RGB_Interleaved_To_RGB_Interleaved(e, f, x);
}

bool RGB_16Bit_Interleaved_To_RGB_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t f, const void* x)
{
    if (e != nullptr) {
        e->bytesPerPixel = 2;
    }
    return RGB_Interleaved_To_RGB_Interleaved(e, f, x);
}

bool RGB_32Bit_Interleaved_BE_To_RGB_32Bit_BE_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<copy4, 4, 4>(e, "RGB_32Bit_Interleaved_BE_To_RGB_32Bit_BE_Interleaved");
}

bool RGB_32Bit_Interleaved_SE_To_RGB_32Bit_BE_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<reverse32, 4, 4>(e, "RGB_32Bit_Interleaved_SE_To_RGB_32Bit_BE_Interleaved");
}

bool RGB_16Bit_LE_Interleaved_To_RGB_16Bit_BE_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return mapPixels<swap16, 2, 2>(e, "RGB_16Bit_LE_Interleaved_To_RGB_16Bit_BE_Interleaved");
}

bool RGB_Planar_ToARGB_Interleaved(AVMPixelConversionEssence*, int32_t, const void*)
{
    logLine("pixel conversion RGB_Planar_ToARGB_Interleaved: not available");
    return false;
}

} // namespace pellix
