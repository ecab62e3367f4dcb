/*
 * Creates, wraps, copies, fills and releases images that keep their pixels in a pixel buffer.
 * Creating one resolves the format, checks the size and works out a plane layout; imageWithLayout
 * then allocates the buffer and adoptBuffer records its plane addresses, row sizes and storage
 * owner in the image. Wrapping an existing buffer leaves those plane lists empty. Format questions
 * are answered from PixelFormatDescription, and resizing and file import are handed to
 * AVMImageResampler and AVMImageImport.
 */
#include "media/image/AVMImage.h"

#include "base/Log.h"
#include "base/PixelFormatDescription.h"
#include "media/image/AVMImageAnchor.h"
#include "media/image/AVMImageImport.h"
#include "media/image/AVMImageResampler.h"
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFills.h"
#include "media/pixels/AVMPixelFormat.h"

#include <cmath>
#include <cstring>

namespace pellix {

namespace {

// Sizes beyond this are refused before any row arithmetic can overflow.
constexpr uint64_t kMaxDimension = uint64_t(1) << 24;

bool dimensionsAreUsable(uint64_t width, uint64_t height, uint32_t fourcc)
{
    // With both sides at most 2^24, their product is at most 2^48, which leaves 64-bit row and
    // plane sizes ample room.
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        logf("AVMImage: cannot make a {}x{} image of format 0x{:08X}", width, height, fourcc);
        return false;
    }
    return true;
}

// Plane geometry of the bi-planar 4:2:0 formats from the converter; empty for other formats.
// The Cb Cr plane's row is widened when needed so that it holds all of its pairs.
std::vector<PixelBufferPlaneLayout> biPlanarLayout(AVMPixelFormat format, uint64_t width, uint64_t height)
{
    std::vector<PixelBufferPlaneLayout> layout;
    // The callback writes to a local vector, so this depends on the converter calling it before it
    // returns. Data without exactly two planes leaves the vector empty, which the caller treats as
    // failure.
    AVMPixelConverter::imageCreationDataForPlanarPixelFormat(
            format, double(width), double(height), [&](const std::optional<AVMPlanarImageData>& data) {
                if (!data || data->widths.size() != 2 || data->heights.size() != 2 ||
                    data->bytesPerRow.size() != 2)
                    return;
                for (size_t i = 0; i < 2; ++i) {
                    const auto planeWidth = size_t(std::max<int64_t>(data->widths[i], 0));
                    // A first-plane sample takes one byte and a Cb Cr pair takes two. A second
                    // plane 3 pairs wide needs 6 bytes, so a reported row of 5 is raised to 6.
                    // Negative sizes count as 0.
                    const auto minimumRow = planeWidth * (i == 0 ? 1 : 2);
                    layout.push_back(
                            {planeWidth, size_t(std::max<int64_t>(data->heights[i], 0)),
                             std::max(size_t(std::max<int64_t>(data->bytesPerRow[i], 0)), minimumRow)});
                }
            });
    return layout;
}

using FillFunction = bool (*)(uint8_t*, uint64_t, const int32_t[4], double, double);

struct BlackFill {
    uint32_t fourcc;
    FillFunction fill;
    int32_t colour[4];
    size_t bytesPerPairHalf; // 4:2:2 only: bytes of the Cb Y half written for an odd last pixel
};

// Colour values follow the component order each fill expects: the ARGB entries start with full
// alpha, and the YUV entries start with zero luma followed by both chroma values at their
// midpoint, 128 or 32768, which means no colour. A format missing here cannot be painted, and
// blackImageWithDimensions then returns null.
constexpr BlackFill kBlackFills[] = {
        {kAVMFourCC_32ARGB, FillPixelColorValuesForARGB_8Bit_Image, {255, 0, 0, 0}, 0},
        {kAVMFourCC_2vuy, FillPixelColorValuesForYUV422_8Bit_Image, {0, 128, 128, 0}, 2},
        {kAVMFourCC_b64a, FillPixelColorValuesForARGB_16Bit_Image, {65535, 0, 0, 0}, 0},
        {kAVMFourCC_v216, FillPixelColorValuesForYUV422_16Bit_Image, {0, 32768, 32768, 0}, 4},
        {kAVMFourCC_y416, FillPixelColorValuesForYUV4444_16Bit_Image, {0, 32768, 32768, 65535}, 0},
};

// Paints an image black. The 4:2:2 fills write whole pairs only; an odd last pixel gets the
// first half of the pair from the start of its row, so no pixel is left uncleared.
bool fillBlack(PixelBuffer& buffer)
{
    for (const BlackFill& black : kBlackFills) {
        if (black.fourcc != buffer.pixelFormatType())
            continue;
        auto* base = static_cast<uint8_t*>(buffer.baseAddress());
        if (!black.fill(base, buffer.dataSize(), black.colour, double(buffer.width()),
                        double(buffer.height())))
            return false;
        if (black.bytesPerPairHalf != 0 && buffer.width() % 2 == 1) {
            // For 2vuy at width 5 the last pixel starts at 4 * 2 = 8, so bytes 0 and 1 of the row
            // are copied to bytes 8 and 9. The copy is right because the filled pairs are all the
            // same black.
            const size_t lastPixel = (buffer.width() - 1) * black.bytesPerPairHalf;
            for (size_t y = 0; y < buffer.height(); ++y) {
                uint8_t* row = base + y * buffer.bytesPerRow();
                std::memcpy(row + lastPixel, row, black.bytesPerPairHalf);
            }
        }
        return true;
    }
    return false;
}

} // namespace

AVMImage::~AVMImage()
{
    destroyUnderlyingData();
}

std::shared_ptr<AVMImage> AVMImage::imageWithLayout(uint64_t width, uint64_t height, uint32_t fourcc,
                                                    const std::vector<PixelBufferPlaneLayout>& layout)
{
    PixelBufferRef buffer = PixelBuffer::createWithLayout(fourcc, width, height, layout);
    if (!buffer)
        return nullptr;
    auto image = std::make_shared<AVMImage>();
    image->dimensions_ = {double(width), double(height)};
    image->pixelFormat_ = fourcc;
    image->adoptBuffer(std::move(buffer));
    return image;
}

// Used for buffers this class has allocated itself. The recorded plane addresses are raw pointers
// into the buffer's memory, so the storage owner is kept beside them.
void AVMImage::adoptBuffer(PixelBufferRef buffer)
{
    planeStorage_ = buffer->storageOwner();
    dataPlanes_.clear();
    lineSizesOfDataPlanes_.clear();
    for (const PixelBufferPlane& plane : buffer->planes()) {
        dataPlanes_.push_back(plane.baseAddress);
        lineSizesOfDataPlanes_.push_back(plane.bytesPerRow);
    }
    const bool onePlane = buffer->planeCount() == 1;
    // A row size and a wrapped image exist for one-plane buffers alone; with more planes the row
    // sizes are found in lineSizesOfDataPlanes_ and bytesPerRow_ is 0.
    bytesPerRow_ = onePlane ? buffer->bytesPerRow() : 0;
    wrappedImage_ = onePlane ? buffer : nullptr;
    // The move must come last, because the lines above still read from buffer.
    pixelBuffer_ = std::move(buffer);
    manuallyReleasePixelBuffer_ = true;
}

std::shared_ptr<AVMImage> AVMImage::onePlaneImage(uint64_t width, uint64_t height, uint32_t fourcc)
{
    const AVMPixelFormat format = AVMPixelFormatFromFourCC(fourcc);
    // Format 0 stands for a fourcc that has no known format, so it is refused before the row size
    // is asked for.
    if (format == 0 || AVMPixelFormatPlaneCount(format) != 1) {
        logf("AVMImage: format 0x{:08X} is not a known one-plane format", fourcc);
        return nullptr;
    }
    if (!dimensionsAreUsable(width, height, fourcc))
        return nullptr;
    const uint64_t rowSize = AVMPixelFormatBytesPerRow(format, width);
    return imageWithLayout(width, height, fourcc, {{width, height, rowSize}});
}

std::shared_ptr<AVMImage> AVMImage::imageWithWidth(uint64_t width, uint64_t height, uint32_t pixelFormat)
{
    const AVMPixelFormat format = AVMPixelFormatFromFourCC(pixelFormat);
    // Unknown formats go the one-plane way too, where they are logged and refused.
    if (format == 0 || AVMPixelFormatPlaneCount(format) == 1)
        return onePlaneImage(width, height, pixelFormat);
    if (!dimensionsAreUsable(width, height, pixelFormat))
        return nullptr;
    const std::vector<PixelBufferPlaneLayout> layout = biPlanarLayout(format, width, height);
    // An empty layout, or one whose plane count differs from the format's, stops here instead of
    // allocating a buffer of the wrong shape.
    if (layout.size() != AVMPixelFormatPlaneCount(format)) {
        logf("AVMImage: no plane geometry for format 0x{:08X}", pixelFormat);
        return nullptr;
    }
    return imageWithLayout(width, height, pixelFormat, layout);
}

std::shared_ptr<AVMImage> AVMImage::imageWithWidth(uint64_t width, uint64_t height, uint32_t pixelFormat,
                                                   const Dictionary&)
{
    // This overload makes one-plane formats only; a bi-planar fourcc gives null here, unlike the
    // overload without a dictionary.
    return onePlaneImage(width, height, pixelFormat);
}

std::shared_ptr<AVMImage> AVMImage::imageWithWidth(uint64_t width, uint64_t height, uint32_t pixelFormat,
                                                   const void* bytes)
{
    std::shared_ptr<AVMImage> image = onePlaneImage(width, height, pixelFormat);
    if (image && bytes)
        std::memcpy(image->dataPlanes_[0], bytes, image->bytesPerRow_ * height);
    return image;
}

std::shared_ptr<AVMImage> AVMImage::imageWithPixelBuffer(PixelBufferRef pixelBuffer, Size dimensions,
                                                         uint32_t cvPixelFormat)
{
    if (!pixelBuffer) {
        logLine("AVMImage: no pixel buffer to wrap");
        return nullptr;
    }
    auto image = std::make_shared<AVMImage>();
    // Size and format are taken from the caller and not compared with the buffer. The image shares
    // the pixels instead of copying them, so later writes to the buffer show in it.
    image->dimensions_ = dimensions;
    image->pixelFormat_ = cvPixelFormat;
    image->wrappedImage_ = pixelBuffer;
    image->pixelBuffer_ = std::move(pixelBuffer);
    image->manuallyReleasePixelBuffer_ = true;
    return image;
}

std::shared_ptr<AVMImage> AVMImage::imageWithCIImage(PixelBufferRef drawable)
{
    // No pixel buffer is set, so copy() of such an image comes back without pixels and
    // copyBytesIntoUnderlyingPixelBuffer returns false.
    auto image = std::make_shared<AVMImage>();
    image->wrappedImage_ = std::move(drawable);
    return image;
}

std::shared_ptr<AVMImage> AVMImage::blackImageWithDimensions(Size dimensions, uint32_t pixelFormat)
{
    // The negated test also refuses NaN. Fractions are cut off below, so 640.7 becomes 640, and a
    // size under 1 would become 0.
    if (!(dimensions.width >= 1 && dimensions.height >= 1)) {
        logf("AVMImage: no black image of {}x{}", dimensions.width, dimensions.height);
        return nullptr;
    }
    // Clamping to one past the limit keeps the conversion from double defined for huge or infinite
    // sizes, and still leaves a value that dimensionsAreUsable refuses.
    const auto width = static_cast<uint64_t>(std::min(dimensions.width, double(kMaxDimension + 1)));
    const auto height = static_cast<uint64_t>(std::min(dimensions.height, double(kMaxDimension + 1)));
    std::shared_ptr<AVMImage> image = imageWithWidth(width, height, pixelFormat);
    if (!image)
        return nullptr;
    PixelBuffer& buffer = *image->pixelBuffer_;
    buffer.lockBaseAddress();
    const bool filled = fillBlack(buffer);
    buffer.unlockBaseAddress();
    if (!filled) {
        logf("AVMImage: no black for format 0x{:08X}", pixelFormat);
        return nullptr;
    }
    return image;
}

// Returns a deep copy that shares no pixels with this image. The result is never null: when there
// is no pixel buffer, or the new one cannot be created, it is an image without pixels, so callers
// must check its buffer.
std::shared_ptr<AVMImage> AVMImage::copy() const
{
    auto result = std::make_shared<AVMImage>();
    result->underlyingBitsPerComponent_ = underlyingBitsPerComponent_;
    if (!pixelBuffer_)
        return result;
    PixelBuffer& source = *pixelBuffer_;
    source.lockBaseAddress(kPixelBufferLockReadOnly);
    std::vector<PixelBufferPlaneLayout> layout;
    // Reusing the source's row sizes gives both buffers the same plane layout, so each plane can
    // be copied as one block, padding included.
    for (const PixelBufferPlane& plane : source.planes())
        layout.push_back({plane.width, plane.height, plane.bytesPerRow});
    PixelBufferRef buffer =
            PixelBuffer::createWithLayout(source.pixelFormatType(), source.width(), source.height(), layout);
    // The buffer test in the loop condition skips copying after a failed allocation while still
    // reaching the unlock below.
    for (size_t i = 0; buffer && i < layout.size(); ++i) {
        std::memcpy(buffer->baseAddressOfPlane(i), source.baseAddressOfPlane(i),
                    layout[i].bytesPerRow * layout[i].height);
    }
    source.unlockBaseAddress(kPixelBufferLockReadOnly);
    if (buffer) {
        // The size comes from the buffer, not from dimensions_, which may differ for a wrapped
        // buffer.
        result->dimensions_ = {double(source.width()), double(source.height())};
        result->pixelFormat_ = source.pixelFormatType();
        result->adoptBuffer(std::move(buffer));
    }
    return result;
}

// Runs from the destructor and from invalidateImage, so an image may pass through it twice; the
// second time there is nothing left to release.
void AVMImage::destroyUnderlyingData()
{
    destoyed_ = true;
    wrappedImage_.reset();
    pixelBuffer_.reset();
    // The raw plane addresses are dropped before the storage they point into is released.
    dataPlanes_.clear();
    lineSizesOfDataPlanes_.clear();
    planeStorage_.reset();
    pixelAlphaBlendMap_.clear();
    // clear() keeps the vector's capacity, so the shrink asks for that memory to be given back as
    // well.
    pixelAlphaBlendMap_.shrink_to_fit();
}

// The object stays usable as an empty shell: its pixels are gone, but dimensions_ and pixelFormat_
// keep their values.
void AVMImage::invalidateImage()
{
    manuallyReleasePixelBuffer_ = true;
    destroyUnderlyingData();
}

bool AVMImage::copyBytesIntoUnderlyingPixelBuffer(const void* bytes, uint64_t totalBytes)
{
    if (!pixelBuffer_ || (!bytes && totalBytes > 0))
        return false;
    PixelBuffer& buffer = *pixelBuffer_;
    // The limit is the first plane with its row padding. At 64 bytes a row and 4 rows it is 256
    // bytes, so 257 are refused and nothing is written.
    const uint64_t capacity = uint64_t(buffer.bytesPerRow()) * buffer.heightOfPlane(0);
    if (totalBytes > capacity) {
        logf("AVMImage: {} bytes do not fit a plane of {} bytes", totalBytes, capacity);
        return false;
    }
    if (!buffer.lockBaseAddress())
        return false;
    void* base = buffer.baseAddress();
    // Copied as one run without regard to rows, so the source must use the buffer's row size.
    // Fewer bytes than the capacity leave the rest as it was, and zero bytes with a null source
    // are accepted.
    if (base && totalBytes > 0)
        std::memcpy(base, bytes, totalBytes);
    buffer.unlockBaseAddress();
    return base != nullptr;
}

uint64_t AVMImage::bitsPerComponent()
{
    // Worked out on first use and then cached, so the value outlives the pixel buffer and is
    // carried over by copy(). Without a buffer it stays kUnknownBitsPerComponent.
    if (underlyingBitsPerComponent_ == kUnknownBitsPerComponent && pixelBuffer_) {
        pixelBuffer_->lockBaseAddress(kPixelBufferLockReadOnly);
        underlyingBitsPerComponent_ = bitsPerComponentForFormat(pixelBuffer_->pixelFormatType());
        pixelBuffer_->unlockBaseAddress(kPixelBufferLockReadOnly);
    }
    return underlyingBitsPerComponent_;
}

bool AVMImage::imageCanFitWithinBoundingBox(const Rect& box, const Point& desiredOrigin) const
{
    return box.contains({desiredOrigin.x, desiredOrigin.y, dimensions_.width, dimensions_.height});
}

bool AVMImage::pixelFormatSupportsAlpha(uint32_t fourcc)
{
    const PixelFormatDescription* description = PixelFormatDescription::find(fourcc);
    return description && description->containsAlpha;
}

bool AVMImage::pixelFormatIsRGB(uint32_t fourcc)
{
    const PixelFormatDescription* description = PixelFormatDescription::find(fourcc);
    return description && description->containsRGB;
}

bool AVMImage::pixelFormatIsYUV(uint32_t fourcc)
{
    const PixelFormatDescription* description = PixelFormatDescription::find(fourcc);
    return description && description->containsYCbCr;
}

// Divides the bits of a block by the components stored in it. A format without a description, or
// with neither RGB nor YCbCr, counts as 8 bits; the lower bounds of 1 prevent division by zero.
uint64_t AVMImage::bitsPerComponentForFormat(uint32_t fourcc)
{
    const PixelFormatDescription* d = PixelFormatDescription::find(fourcc);
    if (!d)
        return 8;
    if (d->planeCount > 1) // planar: the luma plane holds one component per block
        return d->planes[0].bitsPerBlock / std::max<uint32_t>(d->planes[0].blockWidth, 1);
    if (d->containsRGB)
        return d->bitsPerBlock / (d->containsAlpha ? 4 : 3);
    if (d->containsYCbCr) {
        const uint64_t w = std::max<uint32_t>(d->blockWidth, 1);
        const uint64_t s = std::max<uint32_t>(d->horizontalSubsampling, 1);
        // Counts one luma per pixel, one alpha if present, and two chroma values per subsampled
        // step. A 32-bit block of 2 pixels with halved chroma has 2 + 0 + 2 * 1 = 4 components of
        // 8 bits; a 64-bit single pixel with alpha has 1 + 1 + 2 = 4 of 16 bits.
        return d->bitsPerBlock / (w + (d->containsAlpha ? 1 : 0) + 2 * (w / s));
    }
    return 8;
}

bool AVMImage::canResizeImagesWithPixelFormat(uint32_t fourcc)
{
    // These formats store four components for each pixel; the 4:2:2 ones, where two pixels share
    // their chroma, are not accepted.
    return fourcc == kAVMFourCC_32ARGB || fourcc == kAVMFourCC_b64a || fourcc == kAVMFourCC_y416;
}

bool AVMImage::frameCanFitWithinBoundingBox(const Rect& box, const Rect& frame)
{
    return box.contains(frame);
}

namespace {

// Offset of a length inside a span under the lowest set anchor bit of one axis.
double anchoredOffset(int64_t anchors, int64_t minBit, double start, double span, double length,
                      double padding)
{
    // The three bits of an axis must be adjacent, in the order start, centre, end, and the lowest
    // one set wins. For start 0, span 1920, length 320 and padding 10 they give 10, 800 and 1590.
    // Centring ignores the padding, and with no bit set the result is 0, not start.
    if (anchors & minBit)
        return start + padding;
    if (anchors & (minBit << 1))
        return start + (span - length) / 2;
    if (anchors & (minBit << 2))
        return start + span - length - padding;
    return 0;
}

} // namespace

Rect AVMImage::properlyPositionedOverlayFrame(const Rect& overlay, const Rect& container, int64_t anchorType,
                                              int32_t edgePadding)
{
    const double x = anchoredOffset(anchorType, AVMImageAnchorMinX, container.x, container.width,
                                    overlay.width, edgePadding);
    const double y = anchoredOffset(anchorType, AVMImageAnchorMinY, container.y, container.height,
                                    overlay.height, edgePadding);
    // Just the origin is rounded, to land on whole pixels; the overlay keeps its size and its own
    // x and y are not used. An overlay larger than the container gets a centred origin before the
    // container's: a width of 120 in 100 is offset by -10.
    return {std::round(x), std::round(y), overlay.width, overlay.height};
}

std::shared_ptr<AVMImage> AVMImage::lanczos3ResizedImageFromPixelBuffer(const PixelBufferRef& pixelBuffer,
                                                                        Size resizedDimensions)
{
    return AVMImageResampler::lanczos3ResizedImage(pixelBuffer, resizedDimensions);
}

std::shared_ptr<AVMImage> AVMImage::lanczos3ResizedImageFromPixelBuffer(const PixelBufferRef& pixelBuffer,
                                                                        Size resizedDimensions,
                                                                        uint32_t pixelFormat, uint64_t width,
                                                                        uint64_t height)
{
    return AVMImageResampler::lanczos3ResizedImage(pixelBuffer, resizedDimensions, pixelFormat, width,
                                                   height);
}

std::shared_ptr<AVMImage> AVMImage::scaledCIImage(const std::shared_ptr<AVMImage>& image,
                                                  uint64_t currentWidth, uint64_t maximumWidth)
{
    return AVMImageImport::scaledCIImage(image, currentWidth, maximumWidth);
}

std::shared_ptr<AVMImage> AVMImage::imageFromFileAtURL(const std::filesystem::path& url, double scaling,
                                                       uint32_t outputPixelFormat, bool createBlendMap)
{
    return AVMImageImport::imageFromFileAtURL(url, scaling, outputPixelFormat, createBlendMap);
}

} // namespace pellix
