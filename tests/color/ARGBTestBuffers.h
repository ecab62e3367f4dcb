// Test helpers: 32-bit ARGB pixel buffers with chosen row padding.
#pragma once

#include "base/PixelBuffer.h"

#include <cstdint>
#include <functional>

namespace pellix::test {

struct Pixel {
    uint8_t a, r, g, b;
    bool operator==(const Pixel&) const = default;
};

// width x height pixels, rows bytesPerRow apart (0: 4 x width); every byte of the storage,
// padding included, starts as 0xEE, then pixel(x, y) is written into each pixel.
PixelBufferRef makeARGBBuffer(size_t width, size_t height, size_t bytesPerRow,
                              const std::function<Pixel(size_t, size_t)>& pixel);

Pixel pixelAt(const PixelBuffer& buffer, size_t x, size_t y);

// Every 8-bit colour once: a 4096 x 4096 buffer, red fastest, alpha 0x5A.
PixelBufferRef allColoursBuffer();
Pixel allColoursPixel(size_t x, size_t y);

} // namespace pellix::test
