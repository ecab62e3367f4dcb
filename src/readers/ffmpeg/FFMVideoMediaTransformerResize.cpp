// Resized and cropped pictures: scaled with libswscale in the decoder's format and converted at
// their new size (else scaled straight into the output format), or cut out of a whole one.
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"

#include "readers/ffmpeg/FFMVideoColor.h"

#include "media/image/AVMImage.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>

namespace pellix {

std::shared_ptr<AVMImage> FFMVideoMediaTransformer::resizedAndConvertedAVMImageFromAVFrame(
        const AVFrame* frame, const AVMImageResizeDetails& details, int flags)
{
    // A crop does no scaling, so it leaves before the preserved size is worked out and ignores the
    // scaler flags.
    if (details.resizeType() == AVMImageResizeTypeCrop) {
        return croppedAndConvertedAVMImageFromAVFrame(frame, details);
    }
    // The fraction is dropped, so a height of 359.7 becomes 359 and one of 0.5 becomes 0, which is
    // refused below.
    const Size preserved = details.preservedRatioDimensions();
    const int width = int(preserved.width);
    const int height = int(preserved.height);
    if (!frame || width <= 0 || height <= 0 || frame->width <= 0 || frame->height <= 0) {
        return nullptr;
    }
    // Resolved for each frame before the cache test below, which compares it with the tags the
    // kept scaler was made for.
    frameColor_ = FFMVideoColor::resolvedTagsOfFrame(*frame, videoStream_);
    // Resize in the decoder's format, then convert the smaller picture as a whole one of its size
    // (by its tags, in bands); a format libswscale cannot write is scaled straight into the output.
    const bool inDecoderFormat = prepareConversion(frame->format, width, height) &&
                                 sws_isSupportedOutput(static_cast<AVPixelFormat>(frame->format)) > 0;
    // In the decoder's format the output word plays no part in scaling. Otherwise it must have an
    // FFmpeg counterpart, and a word without one ends the call here.
    const int scaledFormat =
            inDecoderFormat ? frame->format : ffmpegPixelFormatForOutputPixelFormat(outputWord_);
    if (scaledFormat == AV_PIX_FMT_NONE) {
        return nullptr;
    }
    const int key[3] = {frame->format, frame->width, frame->height};
    // The scaler and its target frame are kept from one picture to the next and made anew when the
    // source format or size, the target size, the scaled format or the colour tags change. A
    // missing frame also forces this, which is how a failed setup is tried again.
    if (!transformationFrame_ || !std::equal(key, key + 3, transformationKey_) ||
        transformationFrame_->width != width || transformationFrame_->height != height ||
        transformationFrame_->format != scaledFormat || transformationColor_ != frameColor_) {
        // Y'CbCr scaled straight into RGB is read by the picture's tags, rounded exactly.
        const bool toRGB =
                !inDecoderFormat && AVMImage::pixelFormatIsRGB(outputFourCC_) && isYCbCrFormat(frame->format);
        // Rounding and full horizontal chroma matter only where Y'CbCr becomes RGB in this step; a
        // resize within the decoder's format leaves the colour conversion to convertPlanes.
        const int exact = toRGB ? SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT : 0;
        transformationScaleContext_.reset(sws_getContext(
                frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width, height,
                static_cast<AVPixelFormat>(scaledFormat), flags | exact, nullptr, nullptr, nullptr));
        transformationFrame_.reset(av_frame_alloc());
        if (!transformationScaleContext_ || !transformationFrame_ ||
            (toRGB && !FFMVideoColor::applyTags(*transformationScaleContext_, frameColor_, true))) {
            // Dropping the frame marks the cache as unusable, so the next call does not scale with
            // a half-made context.
            transformationFrame_.reset();
            return nullptr;
        }
        transformationColor_ = frameColor_;
        // Format and size must be set before av_frame_get_buffer, which works out the planes and
        // their strides from them.
        transformationFrame_->format = scaledFormat;
        transformationFrame_->width = width;
        transformationFrame_->height = height;
        if (av_frame_get_buffer(transformationFrame_.get(), 64) < 0) {
            transformationFrame_.reset();
            return nullptr;
        }
        // Stored last, once the context and the buffer both exist, so that the key describes a
        // setup that succeeded.
        std::copy(key, key + 3, transformationKey_);
    }
    // The return value is the number of rows written, so zero counts as a failure just like a
    // negative error code.
    if (sws_scale(transformationScaleContext_.get(), frame->data, frame->linesize, 0, frame->height,
                  transformationFrame_->data, transformationFrame_->linesize) <= 0) {
        return nullptr;
    }
    auto picture = AVMImage::imageWithWidth(uint64_t(width), uint64_t(height), outputFourCC_);
    if (!picture) {
        return nullptr;
    }
    if (inDecoderFormat) {
        if (!convertPlanes(transformationFrame_->data, transformationFrame_->linesize, scaledFormat, width,
                           height, *picture)) {
            return nullptr;
        }
    } else {
        const PixelBufferRef& buffer = picture->pixelBuffer();
        // The bytes of pixels in a row without padding: 650 pixels of RGB24 take 1950. The scaled
        // frame and the picture each pad their rows in their own way, so rows are copied one at a
        // time, each side stepping by its own stride.
        const int rowBytes = av_image_get_linesize(static_cast<AVPixelFormat>(scaledFormat), width, 0);
        for (int row = 0; row < height && rowBytes > 0 && size_t(rowBytes) <= buffer->bytesPerRow(); ++row) {
            std::copy_n(transformationFrame_->data[0] + ptrdiff_t(row) * transformationFrame_->linesize[0],
                        rowBytes,
                        static_cast<uint8_t*>(buffer->baseAddress()) + size_t(row) * buffer->bytesPerRow());
        }
    }
    std::shared_ptr<AVMImage> result = picture;
    if (cachedBlackImage_) {
        // The cached image is copied first because the picture is blended into the result's
        // buffer; blending into the cached one would leave this frame behind the next. Without a
        // cached image the result has the preserved size and no surround.
        result = cachedBlackImage_->copy();
        if (!result || !AVMImage::blendImage(picture, result->pixelBuffer(), picture->pixelFormat(),
                                             details.preservedImageOrigin(), nullptr)) {
            return nullptr;
        }
    }
    return result;
}

std::shared_ptr<AVMImage>
FFMVideoMediaTransformer::croppedAndConvertedAVMImageFromAVFrame(const AVFrame* frame,
                                                                 const AVMImageResizeDetails& details)
{
    // The whole frame is converted at its full size and the box is then cut out of it, so a small
    // crop costs as much conversion as the full picture.
    const Size out = details.outputDimensions();
    // Negative dimensions are raised to zero first, since converting a negative double to an
    // unsigned integer is undefined.
    auto result = AVMImage::imageWithWidth(uint64_t(std::max(out.width, 0.0)),
                                           uint64_t(std::max(out.height, 0.0)), outputFourCC_);
    auto full = convertedAVMImageFromAVFrame(frame);
    if (!result || !full ||
        !AVMImage::overwritePixelsInImage(result, full, details.originalImageBoundingBox(), Point{0, 0})) {
        return nullptr;
    }
    return result;
}

} // namespace pellix
