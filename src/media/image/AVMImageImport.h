// Pictures from outside the engine turned into images of a chosen pixel format: decoded bitmaps,
// encoded image data, image files (with power-of-two scaling), solid colours. Also the blend maps
// (one opacity per pixel) and the neighbour mean of 4:2:2 text pictures. AVMImage's class methods
// of the same names forward here.
#pragma once

#include "base/Size.h"
#include "media/image/Rect.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVMBitmapImageRep;
class AVMImage;

// Components 0.0 ... 1.0, not premultiplied.
struct AVMRGBAColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

class AVMImageImport {
public:
    // 32, '2vuy', 'v216' and 'y416' from 8-bit RGB(A) bitmaps, plus 32 and 'b64a' from any bitmap
    // (16-bit samples are narrowed for 8-bit outputs). Output 0, alpha-first or floating-point
    // bitmaps, and every other combination give an image that only wraps a drawable.
    static std::shared_ptr<AVMImage> imageFromBitmap(const AVMBitmapImageRep& bitmap,
                                                     uint32_t outputPixelFormat, bool createBlendMap = false);
    // 32 for 8-bit data, 'b64a' for 16-bit data; null for anything else.
    static std::shared_ptr<AVMImage> imageFromData(const std::vector<uint8_t>& data);
    // Null for unreadable files and scaling 0. Other scalings apply the power of two nearest the
    // request from the unscaled side (below 1: the largest not above it; above 1: the smallest not
    // below it).
    static std::shared_ptr<AVMImage> imageFromFileAtURL(const std::filesystem::path& url, double scaling,
                                                        uint32_t outputPixelFormat,
                                                        bool createBlendMap = false);
    // A box-sized picture (the origin takes no part) of the colour; none means transparent.
    static std::shared_ptr<AVMImage> imageFromBackgroundColor(const std::optional<AVMRGBAColor>& color,
                                                              const Rect& boundingBox, uint32_t pixelFormat);

    // Halves (or doubles) the width until it is at most maximumWidth (at least minimumWidth) and
    // resizes with the Lanczos filter; a copy when no step is needed. Pictures in formats the filter
    // cannot resize are brought to 32 first. Null when the image has no pixels.
    static std::shared_ptr<AVMImage> scaledCIImage(const std::shared_ptr<AVMImage>& image,
                                                   uint64_t currentWidth, uint64_t maximumWidth);
    static std::shared_ptr<AVMImage> scaledCIImageToMinimumWidth(const std::shared_ptr<AVMImage>& image,
                                                                 uint64_t currentWidth,
                                                                 uint64_t minimumWidth);

    // Blend maps.
    static void buildBlendMap(AVMImage& image);
    static void copyBlendMapFromImage(AVMImage& image, const AVMImage& other);
    static uint32_t argbBlendMapPixelTypeNeededForFinalOutputPixelFormatType(uint32_t fourcc);
    // Each four-byte unit replaced by the mean of the units around it ('2vuy' only; null otherwise).
    static std::shared_ptr<AVMImage>
    interpolatedYUV422TextImageFromInputYUV422TextImage(const AVMImage& image);

    // An image in another format made from a 32 or 'b64a' image; the image itself when the formats agree.
    static std::shared_ptr<AVMImage> convertedImage(const std::shared_ptr<AVMImage>& image,
                                                    uint32_t outputPixelFormat);
};

} // namespace pellix
