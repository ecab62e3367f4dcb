/*
 * Supplies the checks and arithmetic that come before a composite walk: coordinates become whole
 * pixels, buffers become views of the expected format, and offsets and sizes are tested against
 * those views.
 */
#include "media/image/AVMCompositeWalk.h"

#include "base/Log.h"

namespace pellix::composite {

size_t roundUp(size_t n, size_t multiple)
{
    // Gives 8 for n = 5 and multiple = 4, and leaves 8 at 8. The multiple must not be zero.
    return (n + multiple - 1) / multiple * multiple;
}

bool wholePixels(double value, size_t& out)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused before the
    // cast, where it would be undefined.
    if (!(value >= 0 && value <= kMaxCoordinate))
        return false;
    out = static_cast<size_t>(value);
    return true;
}

bool viewOf(const PixelBufferRef& buffer, const Layout& layout, const char* role, PlaneView& view)
{
    if (!buffer) {
        logf("AVMImage: no {} pixel buffer to composite", role);
        return false;
    }
    if (buffer->pixelFormatType() != layout.fourcc || buffer->isPlanar()) {
        logf("AVMImage: {} pixel buffer has format 0x{:08X}, expected 0x{:08X}", role,
             buffer->pixelFormatType(), layout.fourcc);
        return false;
    }
    // The view is filled before the address and alignment checks, so it may be used only when the
    // result is true.
    view = {static_cast<uint8_t*>(buffer->baseAddress()), buffer->bytesPerRow(), buffer->width(),
            buffer->height()};
    const bool aligned = reinterpret_cast<uintptr_t>(view.base) % layout.componentBytes == 0 &&
                         view.bytesPerRow % layout.componentBytes == 0;
    if (!view.base || !aligned) {
        logf("AVMImage: {} pixel buffer has no usable plane", role);
        return false;
    }
    return true;
}

size_t unitsLeft(size_t bytesPerRow, size_t offset, size_t unitBytes)
{
    // With 64 bytes a row, offset 20 and 8-byte units, 44 / 8 gives 5 units; the last 4 bytes are
    // left out.
    return offset >= bytesPerRow ? 0 : (bytesPerRow - offset) / unitBytes;
}

bool fitsInside(size_t x, size_t y, size_t width, size_t height, const PlaneView& plane)
{
    // Subtracting after the x and y tests avoids both the wrap of plane.width - x and the overflow
    // that x + width could have.
    return x <= plane.width && width <= plane.width - x && y <= plane.height && height <= plane.height - y;
}

} // namespace pellix::composite
