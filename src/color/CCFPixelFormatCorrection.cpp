#include "color/CCFPixelFormatCorrection.h"

#include "base/Log.h"
#include "color/CCFColorTransformer.h"
#include "media/pixels/AVMColorArithmetic.h"

#include <algorithm>
#include <functional>

namespace pellix {

namespace {

// Calls row() for every row of the locked buffer when its first plane holds height rows of
// `units` units of unitBytes bytes; otherwise logs and touches nothing.
void walkRows(PixelBuffer& buffer, size_t units, size_t unitBytes, const std::function<void(uint8_t*)>& row)
{
    size_t rowBytes = 0;
    if (buffer.height() == 0 || units == 0)
        return;
    if (buffer.baseAddress() == nullptr || __builtin_mul_overflow(units, unitBytes, &rowBytes) ||
        buffer.bytesPerRow() < rowBytes || buffer.heightOfPlane(0) < buffer.height()) {
        logf("Colour transform skipped: a {}x{} buffer is too small for its format", buffer.width(),
             buffer.height());
        return;
    }
    buffer.lockBaseAddress();
    auto* base = static_cast<uint8_t*>(buffer.baseAddress());
    for (size_t y = 0; y < buffer.height(); ++y)
        row(base + y * buffer.bytesPerRow());
    buffer.unlockBaseAddress();
}

uint32_t loadBigEndian16(const uint8_t* p)
{
    return (uint32_t{p[0]} << 8) | p[1];
}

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
    int32_t y, cb, cr;
};

YCbCr correctedYCbCr(const CCFColorTransformer& transformer, YCbCr in, int depth)
{
    const bool wide = depth == 16;
    int32_t r = 0, g = 0, b = 0;
    (wide ? SixteenBit_YUV444toSixteenBit_RGB : EightBitYUV_To_EightBitRGB_HQ)(in.y, in.cb, in.cr, &r, &g,
                                                                               &b);
    transformer.correctRedValue(&r, &g, &b, depth);
    YCbCr out{};
    (wide ? SixteenBit_RGB_To_SixteenBit_YUV : EightBitRGB_ToEightBitYUV_HQ)(r, g, b, &out.y, &out.cb,
                                                                             &out.cr);
    const int32_t maximum = wide ? 0xFFFF : 0xFF;
    return {clampTo(out.y, maximum), clampTo(out.cb, maximum), clampTo(out.cr, maximum)};
}

// Cb Y0 Cr Y1 groups of components read and written through load and store.
void correctYUV422Groups(const CCFColorTransformer& transformer, PixelBuffer& buffer, int depth,
                         const std::function<int32_t(const uint8_t*)>& load,
                         const std::function<void(uint8_t*, int32_t)>& store)
{
    const size_t componentBytes = depth == 16 ? 2 : 1;
    const size_t groups = (buffer.width() + 1) / 2;
    walkRows(buffer, groups, 4 * componentBytes, [&](uint8_t* row) {
        for (size_t i = 0; i < groups; ++i, row += 4 * componentBytes) {
            uint8_t* component[4] = {row, row + componentBytes, row + 2 * componentBytes,
                                     row + 3 * componentBytes};
            const int32_t cb = load(component[0]);
            const int32_t cr = load(component[2]);
            const YCbCr first = correctedYCbCr(transformer, {load(component[1]), cb, cr}, depth);
            const YCbCr second = correctedYCbCr(transformer, {load(component[3]), cb, cr}, depth);
            store(component[0], (first.cb + second.cb + 1) / 2);
            store(component[1], first.y);
            store(component[2], (first.cr + second.cr + 1) / 2);
            store(component[3], second.y);
        }
    });
}

} // namespace

void CCFPixelFormatCorrection::transformColorsInARGB64PixelBuffer(const CCFColorTransformer& transformer,
                                                                  PixelBuffer& buffer)
{
    walkRows(buffer, buffer.width(), 8, [&](uint8_t* row) {
        for (size_t x = 0; x < buffer.width(); ++x, row += 8) {
            auto r = static_cast<int>(loadBigEndian16(row + 2));
            auto g = static_cast<int>(loadBigEndian16(row + 4));
            auto b = static_cast<int>(loadBigEndian16(row + 6));
            transformer.correctRedValue(&r, &g, &b, 16);
            storeBigEndian16(row + 2, r);
            storeBigEndian16(row + 4, g);
            storeBigEndian16(row + 6, b);
        }
    });
}

void CCFPixelFormatCorrection::transformColorsInYUV4444PixelBuffer(const CCFColorTransformer& transformer,
                                                                   PixelBuffer& buffer)
{
    walkRows(buffer, buffer.width(), 8, [&](uint8_t* row) {
        for (size_t x = 0; x < buffer.width(); ++x, row += 8) {
            const YCbCr out = correctedYCbCr(
                    transformer, {AVMLoad16(row + 2), AVMLoad16(row + 4), AVMLoad16(row + 6)}, 16);
            AVMStore16(row + 2, static_cast<uint32_t>(out.y));
            AVMStore16(row + 4, static_cast<uint32_t>(out.cb));
            AVMStore16(row + 6, static_cast<uint32_t>(out.cr));
        }
    });
}

void CCFPixelFormatCorrection::transformColorsInYUV422_EightBit_PixelBuffer(
        const CCFColorTransformer& transformer, PixelBuffer& buffer)
{
    correctYUV422Groups(
            transformer, buffer, 8, [](const uint8_t* p) { return int32_t{*p}; },
            [](uint8_t* p, int32_t v) { *p = static_cast<uint8_t>(v); });
}

void CCFPixelFormatCorrection::transformColorsInYUV422_Sixteen_Bit_PixelBuffer(
        const CCFColorTransformer& transformer, PixelBuffer& buffer)
{
    correctYUV422Groups(
            transformer, buffer, 16, [](const uint8_t* p) { return int32_t{AVMLoad16(p)}; },
            [](uint8_t* p, int32_t v) { AVMStore16(p, static_cast<uint32_t>(v)); });
}

} // namespace pellix
