/*
 * Makes and reads pixel buffers whose bytes lie in memory as alpha, red, green, blue. Pixels are
 * addressed through the row stride, so padded rows work.
 */
#include "color/ARGBTestBuffers.h"

#include <cstring>

namespace pellix::test {

PixelBufferRef makeARGBBuffer(size_t width, size_t height, size_t bytesPerRow,
                              const std::function<Pixel(size_t, size_t)>& pixel)
{
    if (bytesPerRow == 0)
        bytesPerRow = 4 * width;
    auto buffer = PixelBuffer::createWithLayout(32, width, height, {{width, height, bytesPerRow}});
    // Callers get null when the layout is refused and must check for it.
    if (!buffer)
        return nullptr;
    auto* base = static_cast<uint8_t*>(buffer->baseAddress());
    // With width 3 and a stride of 16, the last 4 bytes of each row keep this value, which exposes
    // stray writes to padding.
    std::memset(base, 0xEE, bytesPerRow * height);
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const Pixel p = pixel(x, y);
            uint8_t* out = base + y * bytesPerRow + 4 * x;
            out[0] = p.a, out[1] = p.r, out[2] = p.g, out[3] = p.b;
        }
    return buffer;
}

Pixel pixelAt(const PixelBuffer& buffer, size_t x, size_t y)
{
    const auto* p = static_cast<const uint8_t*>(buffer.baseAddress()) + y * buffer.bytesPerRow() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

Pixel allColoursPixel(size_t x, size_t y)
{
    // At x = 1, y = 1, i is 4097 (0x1001): red 0x01, green 0x10, blue 0.
    const size_t i = y * 4096 + x;
    return {0x5A, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16)};
}

PixelBufferRef allColoursBuffer()
{
    auto buffer = PixelBuffer::createWithLayout(32, 4096, 4096, {{4096, 4096, 4 * 4096}});
    auto* p = static_cast<uint8_t*>(buffer->baseAddress());
    // Rows have no padding, so one pointer can run straight through.
    for (uint32_t i = 0; i < (1u << 24); ++i, p += 4) {
        p[0] = 0x5A, p[1] = static_cast<uint8_t>(i), p[2] = static_cast<uint8_t>(i >> 8);
        p[3] = static_cast<uint8_t>(i >> 16);
    }
    return buffer;
}

} // namespace pellix::test
