// The picture type: heap planes the image allocates, a pixel buffer over the same storage, and
// the drawable made over that buffer. Also the per-format compositing of pixel buffers.
// Image and buffer share the plane storage, so either may outlive the other.
#pragma once

#include "base/Dictionary.h"
#include "base/PixelBuffer.h"
#include "base/Size.h"
#include "media/image/Rect.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

class AVMImage {
public:
    // underlyingBitsPerComponent before it is known.
    static constexpr uint64_t kUnknownBitsPerComponent = uint64_t(std::numeric_limits<int64_t>::max());

    AVMImage() = default;
    AVMImage(const AVMImage&) = delete;
    AVMImage& operator=(const AVMImage&) = delete;
    virtual ~AVMImage();

    // --- creation (nullptr on failure) ---
    // Own planes and a buffer over them; one-plane formats of the format table and the
    // bi-planar 4:2:0 formats. Pixels are not cleared.
    static std::shared_ptr<AVMImage> imageWithWidth(uint64_t width, uint64_t height, uint32_t pixelFormat);
    // One-plane form; options are the buffer's creation attributes (none changes the layout here).
    static std::shared_ptr<AVMImage> imageWithWidth(uint64_t width, uint64_t height, uint32_t pixelFormat,
                                                    const Dictionary& options);
    // One-plane form; when bytes is not null, height × row size bytes are copied from it.
    static std::shared_ptr<AVMImage> imageWithWidth(uint64_t width, uint64_t height, uint32_t pixelFormat,
                                                    const void* bytes);
    // Wraps a buffer made elsewhere; the image takes a reference, has no planes of its own.
    static std::shared_ptr<AVMImage> imageWithPixelBuffer(PixelBufferRef pixelBuffer, Size dimensions,
                                                          uint32_t cvPixelFormat);
    // An image that is only a drawable: no buffer, no planes, zero dimensions.
    static std::shared_ptr<AVMImage> imageWithCIImage(PixelBufferRef drawable);
    // Black in the five compositing formats (32, '2vuy', 'b64a', 'v216', 'y416'); nullptr otherwise.
    static std::shared_ptr<AVMImage> blackImageWithDimensions(Size dimensions, uint32_t pixelFormat);

    // --- instances ---
    // A copy of the pixels with its own storage (every plane); empty image when there is no buffer.
    std::shared_ptr<AVMImage> copy() const;
    // Drops the buffer, drawable, planes and blend map; safe to call more than once.
    void destroyUnderlyingData();
    void invalidateImage();
    PixelBufferRef* addressOfPixelBuffer() { return &pixelBuffer_; }
    // Copies totalBytes into plane 0; false when there is no buffer or the count exceeds the plane.
    bool copyBytesIntoUnderlyingPixelBuffer(const void* bytes, uint64_t totalBytes);
    uint64_t bitsPerComponent();
    bool imageCanFitWithinBoundingBox(const Rect& box, const Point& desiredOrigin) const;

    // --- format queries (platform description of a FourCC) ---
    static bool pixelFormatSupportsAlpha(uint32_t fourcc);
    static bool pixelFormatIsRGB(uint32_t fourcc);
    static bool pixelFormatIsYUV(uint32_t fourcc);
    static uint64_t bitsPerComponentForFormat(uint32_t fourcc);
    static bool canResizeImagesWithPixelFormat(uint32_t fourcc);

    // --- platform bridges ---
    // A TIFF picture re-encoded as 8-bit RGBA PNG; nothing when the data is not a readable TIFF.
    static std::optional<std::vector<uint8_t>> pngDataFromTiffData(const std::vector<uint8_t>& tiffData);

    // --- Lanczos resizes and picture imports (more in AVMImageResampler and AVMImageImport) ---
    // Null for formats other than 32, 'b64a' and 'y416'.
    static std::shared_ptr<AVMImage> lanczos3ResizedImageFromPixelBuffer(const PixelBufferRef& pixelBuffer,
                                                                         Size resizedDimensions);
    static std::shared_ptr<AVMImage> lanczos3ResizedImageFromPixelBuffer(const PixelBufferRef& pixelBuffer,
                                                                         Size resizedDimensions,
                                                                         uint32_t pixelFormat, uint64_t width,
                                                                         uint64_t height);
    // Halves the width until it is at most maximumWidth; a copy when it already is.
    static std::shared_ptr<AVMImage> scaledCIImage(const std::shared_ptr<AVMImage>& image,
                                                   uint64_t currentWidth, uint64_t maximumWidth);
    // A JPEG, PNG, TIFF or DPX file at a power-of-two scale in the output format; null when unreadable.
    static std::shared_ptr<AVMImage> imageFromFileAtURL(const std::filesystem::path& url, double scaling,
                                                        uint32_t outputPixelFormat = 32,
                                                        bool createBlendMap = false);

    // --- geometry helpers ---
    static bool frameCanFitWithinBoundingBox(const Rect& box, const Rect& frame);
    static Rect properlyPositionedOverlayFrame(const Rect& overlay, const Rect& container, int64_t anchorType,
                                               int32_t edgePadding);

    // --- compositing (AVMImageCompositing.cpp) ---
    // Every operation checks its rectangle against both buffers first and, when it does not fit,
    // answers false touching nothing. Buffers must be of the operation's format.
    static bool overwritePixelsInPixelBuffer(const PixelBufferRef& destination, const PixelBufferRef& source,
                                             const Rect& sourceImageAreaOfInterest,
                                             const Point& overwriteOrigin, uint32_t pixelFormat);
    static bool overwritePixelsInImage(const std::shared_ptr<AVMImage>& destination,
                                       const std::shared_ptr<AVMImage>& source,
                                       const Rect& sourceImageAreaOfInterest, const Point& overwriteOrigin);

    static bool overlayARGB_8Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                             const PixelBufferRef& destination, const Point& atPoint);
    static bool overlayARGB_16Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                              const PixelBufferRef& destination, const Point& atPoint);
    static bool overlayYUV422_8Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                               const PixelBufferRef& destination, const Point& atPoint);
    static bool overlayYUV422_16Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                                const PixelBufferRef& destination, const Point& atPoint);
    static bool overlayYUV4444_16Bit_PixelBuffer(const PixelBufferRef& source, const Rect& portionToOverlay,
                                                 const PixelBufferRef& destination, const Point& atPoint);

    static bool blendARGB_8_Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                      const Point& atPoint);
    static bool blendARGB_16_Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                       const Point& atPoint);
    static bool blendYUV4444_16Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                         const Point& atPoint, float blendThreshold);
    static bool blendYUV422Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                 const Point& atPoint, float blendThreshold);
    static bool blendYUV422_16Bit_Image(const AVMImage& overlay, const PixelBufferRef& destination,
                                        const Point& atPoint, float blendThreshold);
    static bool blendYUV422Image(const AVMImage& overlay, AVMImage& destination, const Point& atPoint,
                                 float blendThreshold);

    // error, when given, receives "Mismatching pixel format" or "No blending method found for pixel format".
    static bool blendImage(const std::shared_ptr<AVMImage>& overlay, const PixelBufferRef& destination,
                           uint32_t ofFormat, const Point& atPoint, std::string* error);
    static bool blendImage(const std::shared_ptr<AVMImage>& overlay,
                           const std::shared_ptr<AVMImage>& destination, const Point& atPoint,
                           std::string* error);

    // --- properties ---
    const std::vector<void*>& dataPlanes() const { return dataPlanes_; }
    const std::vector<uint64_t>& lineSizesOfDataPlanes() const { return lineSizesOfDataPlanes_; }
    uint64_t numberOfDataPlanes() const { return dataPlanes_.size(); }
    uint64_t bytesPerRow() const { return bytesPerRow_; }
    Size dimensions() const { return dimensions_; }
    void setDimensions(Size dimensions) { dimensions_ = dimensions; }
    uint32_t pixelFormat() const { return pixelFormat_; }
    void setPixelFormat(uint32_t fourcc) { pixelFormat_ = fourcc; }
    const PixelBufferRef& pixelBuffer() const { return pixelBuffer_; }
    void setPixelBuffer(PixelBufferRef buffer) { pixelBuffer_ = std::move(buffer); }
    // The drawable over the buffer (the buffer itself here); null for two-plane images.
    const PixelBufferRef& wrappedImage() const { return wrappedImage_; }
    void setWrappedImage(PixelBufferRef drawable) { wrappedImage_ = std::move(drawable); }
    bool manuallyReleasePixelBuffer() const { return manuallyReleasePixelBuffer_; }
    void setManuallyReleasePixelBuffer(bool value) { manuallyReleasePixelBuffer_ = value; }
    bool destoyed() const { return destoyed_; }
    // One opacity (0.0 to 1.0) per pixel, row after row; empty when there is none.
    const std::vector<float>& pixelAlphaBlendMap() const { return pixelAlphaBlendMap_; }
    void setPixelAlphaBlendMap(std::vector<float> map) { pixelAlphaBlendMap_ = std::move(map); }
    uint64_t underlyingBitsPerComponent() const { return underlyingBitsPerComponent_; }
    void setUnderlyingBitsPerComponent(uint64_t bits) { underlyingBitsPerComponent_ = bits; }

private:
    static std::shared_ptr<AVMImage> imageWithLayout(uint64_t width, uint64_t height, uint32_t fourcc,
                                                     const std::vector<PixelBufferPlaneLayout>& layout);
    static std::shared_ptr<AVMImage> onePlaneImage(uint64_t width, uint64_t height, uint32_t fourcc);
    void adoptBuffer(PixelBufferRef buffer);

    std::shared_ptr<void> planeStorage_; // shared with the buffer made over the planes
    std::vector<void*> dataPlanes_;
    std::vector<uint64_t> lineSizesOfDataPlanes_;
    uint64_t bytesPerRow_ = 0;
    Size dimensions_;
    uint32_t pixelFormat_ = 0;
    PixelBufferRef pixelBuffer_;
    PixelBufferRef wrappedImage_;
    bool manuallyReleasePixelBuffer_ = false;
    bool destoyed_ = false;
    std::vector<float> pixelAlphaBlendMap_;
    uint64_t underlyingBitsPerComponent_ = kUnknownBitsPerComponent;
};

} // namespace pellix
