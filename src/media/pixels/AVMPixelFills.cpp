/*
 * Paints a packed image in one colour by copying a small byte pattern along each row. The public
 * fills differ in the pattern they build from the colour, meaning its component order and width,
 * and in the shape that describes it. They hand both to one shared routine, which checks the
 * request before it writes a byte, and they return its result unchanged.
 */
#include "media/pixels/AVMPixelFills.h"

#include "base/Log.h"
#include "media/pixels/AVMColorArithmetic.h"

#include <cmath>
#include <cstring>

namespace pellix {
namespace {

// One repeating unit of `unitBytes` bytes, `unitsPerRow(width)` times per row of `rowBytes(width)`.
struct FillShape {
    // In the shapes used below unitBytes equals pixelsPerUnit x rowBytesPerPixel (4 = 2 x 2 for
    // 8-bit 4:2:2), so whole units never run past their row.
    uint64_t unitBytes;
    uint64_t pixelsPerUnit;
    uint64_t rowBytesPerPixel;
};

bool fill(const char* name, uint8_t* d, uint64_t bytes, const uint8_t* unit, const FillShape& shape,
          double width, double height)
{
    constexpr double limit = 2147483647.0;
    // The range tests are negated comparisons so that NaN, which fails every comparison, is
    // refused too. The limit also keeps the row size well inside 64 bits.
    if (d == nullptr || !(width >= 0.0 && width <= limit) || !(height >= 0.0 && height <= limit)) {
        logf("{}: bad destination or size {} x {}", name, width, height);
        return false;
    }
    const uint64_t w = uint64_t(std::floor(width)), h = uint64_t(std::floor(height));
    const uint64_t rowBytes = w * shape.rowBytesPerPixel;
    // Dividing avoids overflow in rowBytes x h. A 3 x 3 image at 4 bytes per pixel has 12-byte
    // rows: 35 bytes give 35 / 3 = 11 and are refused, 36 are accepted.
    if (h != 0 && rowBytes > bytes / h) {
        logf("{}: {} x {} does not fit {} bytes", name, w, h, bytes);
        return false;
    }
    // With two pixels per unit an odd last pixel is not painted: width 5 steps 10 bytes per row
    // but writes 2 units, 8 bytes.
    const uint64_t units = w / shape.pixelsPerUnit;
    for (uint64_t r = 0; r < h; ++r) {
        uint8_t* row = d + r * rowBytes;
        for (uint64_t k = 0; k < units; ++k) {
            std::memcpy(row + k * shape.unitBytes, unit, shape.unitBytes);
        }
    }
    return true;
}

} // namespace

bool FillPixelColorValuesForARGB_8Bit_Image(uint8_t* d, uint64_t bytes, const int32_t c[4], double w,
                                            double h)
{
    // The casts keep the low 8 bits without clamping, so 256 becomes 0.
    const uint8_t unit[4] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(c[3])};
    return fill("FillPixelColorValuesForARGB_8Bit_Image", d, bytes, unit, {4, 1, 4}, w, h);
}

bool FillPixelColorValuesForARGB_16Bit_Image(uint8_t* d, uint64_t bytes, const int32_t c[4], double w,
                                             double h)
{
    uint8_t unit[8];
    AVMStore16x4(unit, uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]), uint32_t(c[3]));
    return fill("FillPixelColorValuesForARGB_16Bit_Image", d, bytes, unit, {8, 1, 8}, w, h);
}

bool FillPixelColorValuesForYUV422_8Bit_Image(uint8_t* d, uint64_t bytes, const int32_t c[4], double w,
                                              double h)
{
    const uint8_t unit[4] = {uint8_t(c[1]), uint8_t(c[0]), uint8_t(c[2]), uint8_t(c[0])};
    return fill("FillPixelColorValuesForYUV422_8Bit_Image", d, bytes, unit, {4, 2, 2}, w, h);
}

bool FillPixelColorValuesForYUV422_16Bit_Image(uint8_t* d, uint64_t bytes, const int32_t c[4], double w,
                                               double h)
{
    uint8_t unit[8];
    AVMStore16x4(unit, uint32_t(c[1]), uint32_t(c[0]), uint32_t(c[2]), uint32_t(c[0]));
    return fill("FillPixelColorValuesForYUV422_16Bit_Image", d, bytes, unit, {8, 2, 4}, w, h);
}

bool FillPixelColorValuesForYUV4444_16Bit_Image(uint8_t* d, uint64_t bytes, const int32_t c[4], double w,
                                                double h)
{
    uint8_t unit[8];
    AVMStore16x4(unit, uint32_t(c[3]), uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]));
    return fill("FillPixelColorValuesForYUV4444_16Bit_Image", d, bytes, unit, {8, 1, 8}, w, h);
}

} // namespace pellix
