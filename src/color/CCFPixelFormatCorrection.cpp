/*
 * Corrects pixel buffers in place by sending each colour through a transformer's correctRedValue.
 * Big-endian ARGB goes there directly, while Y'CbCr is converted to RGB first and back afterwards.
 * The buffer methods leave checking and locking to walkRows, which passes each row to a row
 * method. The row methods check nothing, so a direct caller must supply a row that holds the full
 * width.
 */
#include "color/CCFPixelFormatCorrection.h"

#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/pixels/AVMColorArithmetic.h"
#include "media/pixels/AVMPixelConverter.h"

#include <algorithm>
#include <functional>

namespace pellix {

namespace {

// Calls row() for every row of the locked buffer when its first plane holds height rows of
// `units` units of unitBytes bytes; otherwise logs and touches nothing.
void walkRows(PixelBuffer& buffer, size_t units, size_t unitBytes, const std::function<void(uint8_t*)>& row)
{
    size_t rowBytes = 0;
    // An empty buffer is no error, so it returns without a log line.
    if (buffer.height() == 0 || units == 0)
        return;
    // A wrapped product could pass the stride test, so overflow counts as too small. The
    // multiplication must stand before the comparison because it sets rowBytes.
    if (buffer.baseAddress() == nullptr || __builtin_mul_overflow(units, unitBytes, &rowBytes) ||
        buffer.bytesPerRow() < rowBytes || buffer.heightOfPlane(0) < buffer.height()) {
        logf("Colour transform skipped: a {}x{} buffer is too small for its format", buffer.width(),
             buffer.height());
        return;
    }
    buffer.lockBaseAddress();
    auto* base = static_cast<uint8_t*>(buffer.baseAddress());
    // Steps by the buffer's own stride, which may exceed rowBytes; padding is left alone.
    for (size_t y = 0; y < buffer.height(); ++y)
        row(base + y * buffer.bytesPerRow());
    buffer.unlockBaseAddress();
}

// Reading byte by byte works at any alignment and on any host byte order: 0x12, 0x34 gives 0x1234.
uint32_t loadBigEndian16(const uint8_t* p)
{
    return (uint32_t{p[0]} << 8) | p[1];
}

// Keeps only the low 16 bits, so v has to lie in 0 to 65535 already.
void storeBigEndian16(uint8_t* p, int32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

int32_t clampTo(int32_t v, int32_t maximum)
{
    return std::clamp(v, 0, maximum);
}

// One luma with its chroma through the transformer in RGB at the given depth.
struct YCbCr {
    // Signed, so that a result below 0 survives until it is clamped.
    int32_t y, cb, cr;
};

// The same depth selects both conversions and the depth of the correction, so the codes keep one
// scale throughout.
YCbCr correctedYCbCr(const CCFColorTransformer& transformer, YCbCr in, int depth)
{
    int32_t r = 0, g = 0, b = 0;
    AVMPixelConverter::yuvToRGBConversionMethodForBitDepth(depth)(in.y, in.cb, in.cr, &r, &g, &b);
    transformer.correctRedValue(&r, &g, &b, depth);
    YCbCr out{};
    AVMPixelConverter::rgbToYUVConversionMethodForBitDepth(depth)(r, g, b, &out.y, &out.cb, &out.cr);
    // Clamping comes before the caller narrows the values; a luma of 260 stored in a byte would
    // otherwise wrap to 4.
    const int32_t maximum = depth == 16 ? 0xFFFF : 0xFF;
    return {clampTo(out.y, maximum), clampTo(out.cb, maximum), clampTo(out.cr, maximum)};
}

// Depths other than 16 read a single byte.
int32_t loadComponent(const uint8_t* p, int depth)
{
    return depth == 16 ? int32_t(AVMLoad16(p)) : int32_t{*p};
}

// Expects a clamped value, since both branches narrow it.
void storeComponent(uint8_t* p, int32_t v, int depth)
{
    if (depth == 16)
        AVMStore16(p, static_cast<uint32_t>(v));
    else
        *p = static_cast<uint8_t>(v);
}

} // namespace

// A pixel is 8 bytes with alpha in the first two, which are neither read nor written.
void CCFPixelFormatCorrection::correctARGB64Row(const CCFColorTransformer& transformer, uint8_t* row,
                                                size_t width)
{
    for (size_t x = 0; x < width; ++x, row += 8) {
        auto r = static_cast<int>(loadBigEndian16(row + 2));
        auto g = static_cast<int>(loadBigEndian16(row + 4));
        auto b = static_cast<int>(loadBigEndian16(row + 6));
        transformer.correctRedValue(&r, &g, &b, 16);
        storeBigEndian16(row + 2, r);
        storeBigEndian16(row + 4, g);
        storeBigEndian16(row + 6, b);
    }
}

// Bytes 2, 4 and 6 start luma, Cb and Cr; the first two bytes of a pixel keep their value. Samples
// go through AVMLoad16 and AVMStore16, unlike the big-endian ARGB ones.
void CCFPixelFormatCorrection::correctYUV4444Row(const CCFColorTransformer& transformer, uint8_t* row,
                                                 size_t width)
{
    for (size_t x = 0; x < width; ++x, row += 8) {
        const YCbCr out =
                correctedYCbCr(transformer, {AVMLoad16(row + 2), AVMLoad16(row + 4), AVMLoad16(row + 6)}, 16);
        AVMStore16(row + 2, static_cast<uint32_t>(out.y));
        AVMStore16(row + 4, static_cast<uint32_t>(out.cb));
        AVMStore16(row + 6, static_cast<uint32_t>(out.cr));
    }
}

// A unit holds Cb, luma, Cr, luma. Each luma is corrected with the shared chroma, which gives two
// new chroma pairs, and their averages are stored.
void CCFPixelFormatCorrection::correctYUV422Row(const CCFColorTransformer& transformer, uint8_t* row,
                                                size_t width, int depth)
{
    const size_t componentBytes = depth == 16 ? 2 : 1;
    // An odd width still handles a full last unit: 5 pixels make 3 units, and the sixth luma is
    // corrected and counts in the chroma average too.
    for (size_t i = 0; i < (width + 1) / 2; ++i, row += 4 * componentBytes) {
        uint8_t* component[4] = {row, row + componentBytes, row + 2 * componentBytes,
                                 row + 3 * componentBytes};
        // Both lumas need the original chroma, so it is read before anything is stored.
        const int32_t cb = loadComponent(component[0], depth);
        const int32_t cr = loadComponent(component[2], depth);
        const YCbCr first = correctedYCbCr(transformer, {loadComponent(component[1], depth), cb, cr}, depth);
        const YCbCr second = correctedYCbCr(transformer, {loadComponent(component[3], depth), cb, cr}, depth);
        // The added 1 rounds halves up: 100 and 101 give 202 / 2 = 101. At 16 bits the sum reaches
        // at most 131071, well within int32_t.
        storeComponent(component[0], (first.cb + second.cb + 1) / 2, depth);
        storeComponent(component[1], first.y, depth);
        storeComponent(component[2], (first.cr + second.cr + 1) / 2, depth);
        storeComponent(component[3], second.y, depth);
    }
}

void CCFPixelFormatCorrection::transformColorsInARGB64PixelBuffer(const CCFColorTransformer& transformer,
                                                                  PixelBuffer& buffer)
{
    walkRows(buffer, buffer.width(), 8,
             [&](uint8_t* row) { correctARGB64Row(transformer, row, buffer.width()); });
}

void CCFPixelFormatCorrection::transformColorsInYUV4444PixelBuffer(const CCFColorTransformer& transformer,
                                                                   PixelBuffer& buffer)
{
    walkRows(buffer, buffer.width(), 8,
             [&](uint8_t* row) { correctYUV4444Row(transformer, row, buffer.width()); });
}

void CCFPixelFormatCorrection::transformColorsInYUV422_EightBit_PixelBuffer(
        const CCFColorTransformer& transformer, PixelBuffer& buffer)
{
    // The units are pixel pairs of four one-byte components, so 5 pixels need 3 * 4 = 12 bytes in
    // a row.
    walkRows(buffer, (buffer.width() + 1) / 2, 4,
             [&](uint8_t* row) { correctYUV422Row(transformer, row, buffer.width(), 8); });
}

void CCFPixelFormatCorrection::transformColorsInYUV422_Sixteen_Bit_PixelBuffer(
        const CCFColorTransformer& transformer, PixelBuffer& buffer)
{
    // Two-byte components double the unit to 8 bytes.
    walkRows(buffer, (buffer.width() + 1) / 2, 8,
             [&](uint8_t* row) { correctYUV422Row(transformer, row, buffer.width(), 16); });
}

} // namespace pellix
