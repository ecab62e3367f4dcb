// The checked walk that AVMImage's compositing runs over two pixel buffers: the formats' layouts,
// plane views checked against the operation's format, and the row-by-row walk of whole units.
#pragma once

#include "base/PixelBuffer.h"
#include "media/pixels/AVMPixelFormat.h"

#include <cstddef>
#include <cstdint>

namespace pellix::composite {

// How one compositing format lays its components out.
struct Layout {
    uint32_t fourcc;
    size_t componentBytes;     // 1 or 2
    size_t componentsPerPixel; // 4 (one pixel per unit) or 2 (one pair per unit)
    size_t overlayRounding;    // overlay offsets and lengths round up to this many components
    size_t blendRounding;      // blend offsets round up to this many components

    size_t unitBytes() const { return 4 * componentBytes; }
    size_t pixelsPerUnit() const { return 4 / componentsPerPixel; }
};

constexpr Layout kARGB8{kAVMFourCC_32ARGB, 1, 4, 4, 4};
constexpr Layout kARGB16{kAVMFourCC_b64a, 2, 4, 8, 8};
constexpr Layout kYUV422_8{kAVMFourCC_2vuy, 1, 2, 4, 4};
constexpr Layout kYUV422_16{kAVMFourCC_v216, 2, 2, 8, 4};
constexpr Layout kYUV4444_16{kAVMFourCC_y416, 2, 4, 8, 8};

size_t roundUp(size_t n, size_t multiple);

// Coordinates past this cannot lie in any plane; refusing them keeps the arithmetic exact.
constexpr double kMaxCoordinate = double(uint64_t(1) << 40);

// A coordinate given as a double, truncated to whole pixels; false for negative, NaN or huge values.
bool wholePixels(double value, size_t& out);

// One plane-0 view of a buffer of the operation's format, with the checks every walk needs.
struct PlaneView {
    uint8_t* base = nullptr;
    size_t bytesPerRow = 0;
    size_t width = 0;
    size_t height = 0;
};

bool viewOf(const PixelBufferRef& buffer, const Layout& layout, const char* role, PlaneView& view);

// Rows and byte ranges of one composite, already checked against both planes.
struct Walk {
    const uint8_t* source;
    size_t sourceBytesPerRow;
    uint8_t* destination;
    size_t destinationBytesPerRow;
    size_t rows;
    size_t units;
    size_t unitBytes;
};

// Units that fit from a byte offset to the end of a row (0 when the offset is past it).
size_t unitsLeft(size_t bytesPerRow, size_t offset, size_t unitBytes);

bool fitsInside(size_t x, size_t y, size_t width, size_t height, const PlaneView& plane);

template <typename UnitOp>
void run(const Walk& walk, UnitOp&& op)
{
    for (size_t row = 0; row < walk.rows; ++row) {
        const uint8_t* s = walk.source + row * walk.sourceBytesPerRow;
        uint8_t* d = walk.destination + row * walk.destinationBytesPerRow;
        for (size_t unit = 0; unit < walk.units; ++unit, s += walk.unitBytes, d += walk.unitBytes)
            op(d, s, row, unit);
    }
}

} // namespace pellix::composite
