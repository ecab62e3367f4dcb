// Resizes and converts single pictures already in memory (a pixel buffer or an AVFrame) with
// libswscale and the pixel converter: an FFmpeg-based stand-in wherever a resampler is expected.
// One transformer serves one thread at a time (it reuses one frame description).
#pragma once

#include "base/PixelBuffer.h"
#include "media/image/AVMImageResampling.h"

#include <cstdint>
#include <memory>

struct AVFrame;

namespace pellix {

class AVMImage;
class AVMImageResizeDetails;
class AVMPixelConverter;

class FFMImageTransformer : public AVMImageResampling {
public:
    // Input pictures in the FFmpeg format, output in the FourCC, resized as the details say.
    // Null without details.
    static std::shared_ptr<FFMImageTransformer>
    imageTransformerForInputImagesWithPixelFormat(int inputPixelFormat, uint32_t outputPixelFormat,
                                                  std::shared_ptr<AVMImageResizeDetails> resizingOptions);
    // Input by FourCC: 32 (ARGB) and '2vuy', 'yuvs', 'yuvf' (UYVY); null for any other.
    static std::shared_ptr<FFMImageTransformer>
    imageTransformerForInputImagesWithQTPixelFormat(uint32_t inputFourCC, uint32_t outputPixelFormat,
                                                    std::shared_ptr<AVMImageResizeDetails> resizingOptions);

    std::shared_ptr<AVMImage> resampledImageFromPixelBuffer(const PixelBufferRef& pixelBuffer) override;
    // Null when scaling fails.
    std::shared_ptr<AVMImage> resizedAndConvertedAVMImageFromAVFrame(const AVFrame* frame,
                                                                     int resizeAlgorithmFlags);
    // The top-left output-sized corner of the converted frame.
    std::shared_ptr<AVMImage> croppedAndConvertedAVMImageFromAVFrame(const AVFrame* frame);

    int inputPixelFormat() const { return inputPixelFormat_; }
    uint32_t outputPixelFormat() const { return outputPixelFormat_; }
    const std::shared_ptr<AVMPixelConverter>& pixelConverter() const { return pixelConverter_; }
    const std::shared_ptr<AVMImage>& cachedBlackImage() const { return cachedBlackImage_; }
    const std::shared_ptr<AVMImageResizeDetails>& resizeOptions() const { return resizeOptions_; }

private:
    // Converts (or, without a conversion, copies plane 0 of) a picture of the input format into a
    // new image of the output format.
    std::shared_ptr<AVMImage> convertedImage(const uint8_t* const planes[4], const int lineSizes[4],
                                             int width, int height) const;

    int inputPixelFormat_ = -1;
    uint32_t outputPixelFormat_ = 0;
    std::shared_ptr<AVMPixelConverter> pixelConverter_;
    std::shared_ptr<AVMImage> cachedBlackImage_;
    std::shared_ptr<AVMImageResizeDetails> resizeOptions_;
    struct FrameFreer {
        void operator()(AVFrame* frame) const;
    };
    std::unique_ptr<AVFrame, FrameFreer> reusableFrame_;
};

} // namespace pellix
