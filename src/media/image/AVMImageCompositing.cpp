// Compositing of pixel buffers for AVMImage: overlays of a source rectangle, blends of a whole
// overlay image, and the format dispatchers. Every request is checked against both planes
// before a pixel is touched; a request that does not fit fails as a whole.
#include "media/image/AVMImage.h"

#include "media/image/AVMCompositeWalk.h"

#include "base/Log.h"
#include "media/pixels/AVMPixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pellix {

namespace {

using namespace composite;

constexpr float kDefaultBlendThreshold = 0.5f;

// --- per-unit operations ---

template <typename T, uint32_t M>
T blendedComponent(T destination, T source, float alpha, float unpremultiply)
{
    // The premultiplied source is first brought back to full strength and cut to a whole
    // component, then weighted by alpha. With 8-bit alpha 128, source 64 and destination 100: 64 ×
    // 255/128 = 127.5 becomes 127, 127 × 0.502 = 63.7, 100 × 0.498 = 49.8, and the sum of about
    // 113.6 is cut to 113.
    const float sourcePart = std::trunc(float(source) * unpremultiply) * alpha;
    const double value = std::trunc(double(destination) * (1.0 - double(alpha)) + double(sourcePart));
    // A colour larger than its alpha can push the sum beyond M, and converting an out-of-range
    // floating value to T is undefined, so the clamp comes first.
    return T(std::clamp(value, 0.0, double(M)));
}

// Un-premultiplied alpha blend of one A R G B pixel; the destination ends opaque.
template <typename T, uint32_t M>
void alphaBlendUnit(uint8_t* destination, const uint8_t* source)
{
    auto* d = reinterpret_cast<T*>(destination);
    const auto* s = reinterpret_cast<const T*>(source);
    // Zero alpha would divide by zero below; such a pixel leaves the destination's colours as they
    // are and only sets its alpha.
    if (s[0] != 0) {
        const float alpha = float(s[0]) / float(M);
        const float unpremultiply = float(M) / float(s[0]);
        for (int i = 1; i < 4; ++i)
            d[i] = blendedComponent<T, M>(d[i], s[i], alpha, unpremultiply);
    }
    d[0] = T(M);
}

// Plain alpha blend of one A Y Cb Cr pixel of 16-bit words; the destination ends opaque.
void plainBlendUnit(uint8_t* destination, const uint8_t* source)
{
    auto* d = reinterpret_cast<uint16_t*>(destination);
    const auto* s = reinterpret_cast<const uint16_t*>(source);
    // The source is taken as not premultiplied, so its components are weighted by alpha directly.
    // With alpha 13107 (0.2), destination 1000 and source 3001, 800 + 600.2 is cut to 1400.
    if (s[0] != 0) {
        const float alpha = float(s[0]) / 65535.0f;
        for (int i = 1; i < 4; ++i) {
            const double value =
                    std::trunc(double(d[i]) * (1.0 - double(alpha)) + double(float(s[i]) * alpha));
            d[i] = uint16_t(std::clamp(value, 0.0, 65535.0));
        }
    }
    d[0] = 65535;
}

// Picks the per-unit action by FourCC: the three formats with an alpha component are blended,
// while the 4:2:2 ones have none and are copied a whole unit at a time. memmove keeps the copy
// defined if the source and destination units overlap.
void applyUnit(const Layout& layout, uint8_t* destination, const uint8_t* source)
{
    if (layout.fourcc == kAVMFourCC_32ARGB)
        alphaBlendUnit<uint8_t, 255>(destination, source);
    else if (layout.fourcc == kAVMFourCC_b64a)
        alphaBlendUnit<uint16_t, 65535>(destination, source);
    else if (layout.fourcc == kAVMFourCC_y416)
        plainBlendUnit(destination, source);
    else
        std::memmove(destination, source, layout.unitBytes());
}

// --- overlay of a source rectangle ---

bool overlay(const Layout& layout, const PixelBufferRef& sourceBuffer, const Rect& portion,
             const PixelBufferRef& destinationBuffer, const Point& point)
{
    PlaneView source;
    PlaneView destination;
    if (!viewOf(sourceBuffer, layout, "source", source) ||
        !viewOf(destinationBuffer, layout, "destination", destination))
        return false;
    size_t x = 0, y = 0, width = 0, height = 0, toX = 0, toY = 0;
    // The order of the chain matters: the wholePixels calls fill the values that fitsInside tests,
    // and || stops at the first failure.
    if (!wholePixels(portion.x, x) || !wholePixels(portion.y, y) || !wholePixels(portion.width, width) ||
        !wholePixels(portion.height, height) || !wholePixels(point.x, toX) || !wholePixels(point.y, toY) ||
        !fitsInside(x, y, width, height, source) || !fitsInside(toX, toY, width, height, destination)) {
        logf("AVMImage: overlay of ({}, {}, {}, {}) at ({}, {}) does not fit a {}x{} source and a {}x{} "
             "destination",
             portion.x, portion.y, portion.width, portion.height, point.x, point.y, source.width,
             source.height, destination.width, destination.height);
        return false;
    }
    const size_t c = layout.componentBytes;
    // Positions are counted in components, rounded to the layout's overlayRounding, and only then
    // turned into bytes, so that the walk starts and ends on the boundary the layout asks for.
    const size_t sourceOffset = roundUp(layout.componentsPerPixel * x, layout.overlayRounding) * c;
    const size_t destinationOffset = roundUp(layout.componentsPerPixel * toX, layout.overlayRounding) * c;
    const size_t length = roundUp(layout.componentsPerPixel * width, layout.overlayRounding) * c;
    // fitsInside checked the unrounded pixels, so a rounded offset or length could run past the
    // row; the smallest of the three counts keeps the walk within both strides.
    const size_t units = std::min(
            {length / layout.unitBytes(), unitsLeft(source.bytesPerRow, sourceOffset, layout.unitBytes()),
             unitsLeft(destination.bytesPerRow, destinationOffset, layout.unitBytes())});
    // An empty portion that fits counts as success and needs no lock.
    if (height == 0 || units == 0)
        return true;
    sourceBuffer->lockBaseAddress(kPixelBufferLockReadOnly);
    destinationBuffer->lockBaseAddress();
    const Walk walk{source.base + y * source.bytesPerRow + sourceOffset,
                    source.bytesPerRow,
                    destination.base + toY * destination.bytesPerRow + destinationOffset,
                    destination.bytesPerRow,
                    height,
                    units,
                    layout.unitBytes()};
    run(walk, [&](uint8_t* d, const uint8_t* s, size_t, size_t) { applyUnit(layout, d, s); });
    // Released in reverse order, the source with the same read-only flag it was locked with.
    destinationBuffer->unlockBaseAddress();
    sourceBuffer->unlockBaseAddress(kPixelBufferLockReadOnly);
    return true;
}

// --- blend of a whole overlay image ---

// Copies a 4:2:2 pair only when both of its pixels are at least as opaque as the threshold.
struct ThresholdCopy {
    // A reference to the overlay image's own map, so the walk must finish before that image
    // changes or goes away.
    const std::vector<float>& map;
    size_t overlayWidth;
    float threshold;
    size_t unitBytes;

    void operator()(uint8_t* d, const uint8_t* s, size_t row, size_t unit) const
    {
        float high = 1.0f;
        float low = 1.0f;
        // No map means fully opaque, so pairs are copied at any threshold up to 1.
        if (!map.empty()) {
            // One unit covers two pixels of the overlay: with a width of 10, row 2 and unit 3 give
            // entries 26 and 27.
            const size_t index = row * overlayWidth + 2 * unit;
            high = map[index];
            low = map[index + 1];
        }
        // Both must pass because the pair shares one Cb and Cr: at threshold 0.5, opacities 0.8
        // and 0.3 leave the destination pair alone. The tests against 0 keep a fully transparent
        // pixel out even when the threshold is 0.
        if (high >= threshold && low >= threshold && high != 0 && low != 0)
            std::memmove(d, s, unitBytes);
    }
};

bool blend(const Layout& layout, const AVMImage& overlayImage, const PixelBufferRef& destinationBuffer,
           const Point& point, const float* threshold)
{
    // threshold selects the mode: null sends each unit through applyUnit, otherwise ThresholdCopy
    // decides by the blend map.
    PlaneView source;
    PlaneView destination;
    const PixelBufferRef& sourceBuffer = overlayImage.pixelBuffer();
    if (!viewOf(sourceBuffer, layout, "overlay", source) ||
        !viewOf(destinationBuffer, layout, "destination", destination))
        return false;
    size_t toX = 0, toY = 0;
    if (!wholePixels(point.x, toX) || !wholePixels(point.y, toY) ||
        !fitsInside(toX, toY, source.width, source.height, destination)) {
        logf("AVMImage: a {}x{} overlay at ({}, {}) does not fit a {}x{} pixel buffer", source.width,
             source.height, point.x, point.y, destination.width, destination.height);
        return false;
    }
    const std::vector<float>& map = overlayImage.pixelAlphaBlendMap();
    // Only ThresholdCopy reads the map, so its size matters only with a threshold. Dividing avoids
    // a width × height product that could overflow: 39 entries for a 10x4 overlay give 3 full
    // rows, less than 4, and are refused.
    if (threshold && !map.empty() && map.size() / source.width < source.height) {
        logf("AVMImage: a blend map of {} entries does not cover a {}x{} overlay", map.size(), source.width,
             source.height);
        return false;
    }
    const size_t destinationOffset =
            roundUp(layout.componentsPerPixel * toX, layout.blendRounding) * layout.componentBytes;
    // Two-pixel units drop the last pixel of an odd width (7 pixels give 3 units), which also
    // keeps the second map index inside its row. The destination is limited again because its
    // offset was rounded after the check.
    const size_t units =
            std::min({source.bytesPerRow / layout.unitBytes(), source.width / layout.pixelsPerUnit(),
                      unitsLeft(destination.bytesPerRow, destinationOffset, layout.unitBytes())});
    if (units == 0)
        return true;
    sourceBuffer->lockBaseAddress(kPixelBufferLockReadOnly);
    destinationBuffer->lockBaseAddress();
    const Walk walk{source.base,
                    source.bytesPerRow,
                    destination.base + toY * destination.bytesPerRow + destinationOffset,
                    destination.bytesPerRow,
                    source.height,
                    units,
                    layout.unitBytes()};
    if (threshold)
        run(walk, ThresholdCopy{map, source.width, *threshold, layout.unitBytes()});
    else
        run(walk, [&](uint8_t* d, const uint8_t* s, size_t, size_t) { applyUnit(layout, d, s); });
    destinationBuffer->unlockBaseAddress();
    sourceBuffer->unlockBaseAddress(kPixelBufferLockReadOnly);
    return true;
}

// The result points at one of the layout constants and is not owned by the caller; null means the
// format has no layout here and must be tested for before use.
const Layout* layoutFor(uint32_t fourcc)
{
    for (const Layout* layout : {&kARGB8, &kARGB16, &kYUV422_8, &kYUV422_16, &kYUV4444_16}) {
        if (layout->fourcc == fourcc)
            return layout;
    }
    return nullptr;
}

void setError(std::string* error, const char* message)
{
    if (error)
        *error = message;
}

} // namespace

bool AVMImage::overwritePixelsInPixelBuffer(const PixelBufferRef& destination, const PixelBufferRef& source,
                                            const Rect& sourceImageAreaOfInterest,
                                            const Point& overwriteOrigin, uint32_t pixelFormat)
{
    const Layout* layout = layoutFor(pixelFormat);
    if (!layout) {
        logf("AVMImage: cannot overwrite pixels of format 0x{:08X}", pixelFormat);
        return false;
    }
    // overlay takes the source first, the reverse of this method's order. Formats with alpha are
    // blended here too, so fully transparent source pixels do not replace the destination's
    // colours.
    return overlay(*layout, source, sourceImageAreaOfInterest, destination, overwriteOrigin);
}

bool AVMImage::overwritePixelsInImage(const std::shared_ptr<AVMImage>& destination,
                                      const std::shared_ptr<AVMImage>& source,
                                      const Rect& sourceImageAreaOfInterest, const Point& overwriteOrigin)
{
    // Formats are compared as recorded on the images; overlay then views both buffers with the one
    // layout chosen from that format.
    if (!destination || !source || destination->pixelFormat() != source->pixelFormat())
        return false;
    return overwritePixelsInPixelBuffer(destination->pixelBuffer(), source->pixelBuffer(),
                                        sourceImageAreaOfInterest, overwriteOrigin, source->pixelFormat());
}

// The five overlay methods differ only in the layout they pass on; with this one each pixel is
// blended by its own alpha.
bool AVMImage::overlayARGB_8Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                            const PixelBufferRef& destination, const Point& atPoint)
{
    return overlay(kARGB8, source, portionToOverlay, destination, atPoint);
}

bool AVMImage::overlayARGB_16Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                             const PixelBufferRef& destination, const Point& atPoint)
{
    return overlay(kARGB16, source, portionToOverlay, destination, atPoint);
}

bool AVMImage::overlayYUV422_8Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                              const PixelBufferRef& destination, const Point& atPoint)
{
    return overlay(kYUV422_8, source, portionToOverlay, destination, atPoint);
}

bool AVMImage::overlayYUV422_16Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                               const PixelBufferRef& destination, const Point& atPoint)
{
    return overlay(kYUV422_16, source, portionToOverlay, destination, atPoint);
}

bool AVMImage::overlayYUV4444_16Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                                const PixelBufferRef& destination, const Point& atPoint)
{
    return overlay(kYUV4444_16, source, portionToOverlay, destination, atPoint);
}

// The null threshold makes blend use the alpha stored in the source pixels; the overlay's blend
// map is not read.
bool AVMImage::blendARGB_8_Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                     const Point& atPoint)
{
    return blend(kARGB8, overlay, destination, atPoint, nullptr);
}

bool AVMImage::blendARGB_16_Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                      const Point& atPoint)
{
    return blend(kARGB16, overlay, destination, atPoint, nullptr);
}

// The threshold is ignored: each pixel carries its own alpha, so null goes to blend.
bool AVMImage::blendYUV4444_16Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                        const Point& atPoint, float)
{
    return blend(kYUV4444_16, overlay, destination, atPoint, nullptr);
}

// The address of the by-value parameter is valid only during this call, which is enough because
// blend does not keep it.
bool AVMImage::blendYUV422Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                const Point& atPoint, float blendThreshold)
{
    return blend(kYUV422_8, overlay, destination, atPoint, &blendThreshold);
}

bool AVMImage::blendYUV422_16Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                       const Point& atPoint, float blendThreshold)
{
    return blend(kYUV422_16, overlay, destination, atPoint, &blendThreshold);
}

// The destination is used only for its buffer; its recorded format is not compared.
bool AVMImage::blendYUV422Image(const AVMImage& overlay, AVMImage& destination, const Point& atPoint,
                                float blendThreshold)
{
    return blendYUV422Image(overlay, destination.pixelBuffer(), atPoint, blendThreshold);
}

// Checks the overlay's recorded format against ofFormat, then picks the method by that format.
// error may be null and is written only when the result is false.
bool AVMImage::blendImage(const std::shared_ptr<AVMImage>& overlay, const PixelBufferRef& destination,
                          uint32_t ofFormat, const Point& atPoint, std::string* error)
{
    if (!overlay || overlay->pixelFormat() != ofFormat) {
        setError(error, "Mismatching pixel format");
        return false;
    }
    bool blended = false;
    switch (ofFormat) {
    case kAVMFourCC_32ARGB:
        blended = blendARGB_8_Bit_Image(*overlay, destination, atPoint);
        break;
    case kAVMFourCC_b64a:
        blended = blendARGB_16_Bit_Image(*overlay, destination, atPoint);
        break;
    case kAVMFourCC_2vuy:
        blended = blendYUV422Image(*overlay, destination, atPoint, kDefaultBlendThreshold);
        break;
    case kAVMFourCC_v216:
        blended = blendYUV422_16Bit_Image(*overlay, destination, atPoint, kDefaultBlendThreshold);
        break;
    case kAVMFourCC_y416:
        blended = blendYUV4444_16Bit_Image(*overlay, destination, atPoint, kDefaultBlendThreshold);
        break;
    default:
        setError(error, "No blending method found for pixel format");
        return false;
    }
    // Each refusal by blend ends in this one message, including a blend map too short for the
    // overlay.
    if (!blended)
        setError(error, "Overlay does not fit the pixel buffer");
    return blended;
}

bool AVMImage::blendImage(const std::shared_ptr<AVMImage>& overlay,
                          const std::shared_ptr<AVMImage>& destination, const Point& atPoint,
                          std::string* error)
{
    if (!overlay || !destination || overlay->pixelFormat() != destination->pixelFormat()) {
        setError(error, "Mismatching pixel format");
        return false;
    }
    // This form blends '2vuy' only; images in the other four compositing formats need the form
    // that takes a pixel buffer.
    if (overlay->pixelFormat() != kAVMFourCC_2vuy) {
        setError(error, "No blending method found for pixel format");
        return false;
    }
    if (!blendYUV422Image(*overlay, *destination, atPoint, kDefaultBlendThreshold)) {
        setError(error, "Overlay does not fit the pixel buffer");
        return false;
    }
    return true;
}

} // namespace pellix
