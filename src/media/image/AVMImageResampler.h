// A Lanczos resizer made once for one source size, output size and format: the weights are worked
// out at construction, so a stream of same-sized pictures pays only for the multiply-adds. It also
// applies resize details (crop, or placement into a black frame). The one-shot resizes of AVMImage
// go through the same filter.
#pragma once

#include "base/PixelBuffer.h"
#include "base/Size.h"
#include "media/image/AVMImageResampling.h"
#include "media/image/AVMLanczosKernel.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace pellix {

class AVMImage;
class AVMImageResizeDetails;

class AVMImageResampler : public AVMImageResampling {
public:
    // The sample's size and format, the dimensions truncated to whole pixels. Null for an empty
    // sample or output size.
    static std::shared_ptr<AVMImageResampler>
    imageResamplerForImagesRepresentedBySamplePixelBuffer(const PixelBufferRef& sample, Size newDimensions);
    // Resizes to the details' preserved-ratio size; bounding-box types place the picture into a
    // black image of the output size, the crop type copies the bounding box without filtering.
    static std::shared_ptr<AVMImageResampler> imageResamplerForImagesRepresentedBySamplePixelBuffer(
            const PixelBufferRef& sample, std::shared_ptr<AVMImageResizeDetails> resizeOptions);

    // 32 (8-bit ARGB), 'b64a' and 'y416'.
    static bool canResizeImagesWithPixelFormat(uint32_t fourcc);
    // One picture of the given format and size (read from the buffer when not given) resized at
    // once; null for an unsupported format or a buffer smaller than stated.
    static std::shared_ptr<AVMImage> lanczos3ResizedImage(const PixelBufferRef& source,
                                                          Size resizedDimensions,
                                                          std::optional<uint32_t> pixelFormat = std::nullopt,
                                                          uint64_t width = 0, uint64_t height = 0);

    // The image's format and dimensions stand for the buffer's.
    static std::shared_ptr<AVMImage> lanczos3ResizedImageFromImage(const std::shared_ptr<AVMImage>& image,
                                                                   Size resizedDimensions);

    std::shared_ptr<AVMImage> resampledImageFromPixelBuffer(const PixelBufferRef& pixelBuffer) override;
    // The whole buffer resized to new_cols × new_rows; null for an unsupported format or a
    // buffer of another size or format than the one the resampler was made for.
    std::shared_ptr<AVMImage> lanczos3ResampledImageFromPixelBuffer(const PixelBufferRef& pixelBuffer) const;

    int32_t new_cols() const { return newCols_; }
    int32_t new_rows() const { return newRows_; }
    uint64_t old_cols() const { return oldCols_; }
    uint64_t old_rows() const { return oldRows_; }
    double col_ratio() const { return double(oldCols_) / double(newCols_); }
    double row_ratio() const { return double(oldRows_) / double(newRows_); }
    double lanczos_size() const { return AVMLanczosKernel::kLanczosSize; }
    int32_t lanczosWindowSize() const { return AVMLanczosKernel::kLanczosWindowSize; }
    uint32_t pixelFormat() const { return pixelFormat_; }
    const std::shared_ptr<AVMImageResizeDetails>& resizingOptions() const { return resizingOptions_; }
    const std::shared_ptr<AVMImage>& cachedBlackImage() const { return cachedBlackImage_; }

    AVMImageResampler(uint64_t oldCols, uint64_t oldRows, int32_t newCols, int32_t newRows,
                      uint32_t pixelFormat);

private:
    uint64_t oldCols_;
    uint64_t oldRows_;
    int32_t newCols_;
    int32_t newRows_;
    uint32_t pixelFormat_;
    AVMLanczosKernel kernel_;
    std::shared_ptr<AVMImageResizeDetails> resizingOptions_;
    std::shared_ptr<AVMImage> cachedBlackImage_;
};

} // namespace pellix
