/*
 * Resizes pictures and converts them to one output pixel format, with the settings fixed when the
 * factory builds the transformer. Pixel buffers are wrapped in a reusable AVFrame and then take
 * the same path as decoded frames: swscale resizes in the input format, convertedImage changes the
 * pixel format, and a bounding-box resize lays the result over a copy of a cached black image.
 * Cropping leaves out the scaler. Since the reusable frame is rewritten for each pixel buffer,
 * such calls on one transformer must not overlap.
 */
#include "readers/ffmpeg/FFMImageTransformer.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/pixels/AVMPixelConverter.h"
#include "media/pixels/AVMPixelFormat.h"
#include "readers/ffmpeg/FFMResources.h"
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace pellix {
namespace {

// Memory from av_image_alloc has to go back through av_free, not delete.
struct AVFreer {
    void operator()(uint8_t* p) const { av_free(p); }
};

constexpr uint32_t kFourCC_yuvs = AVMFourCharCode('y', 'u', 'v', 's');
constexpr uint32_t kFourCC_yuvf = AVMFourCharCode('y', 'u', 'v', 'f');

} // namespace

// av_frame_free wants the pointer's address and nulls it; here that is merely the local copy. The
// wrapped pixel buffer's memory is not freed with the frame, which holds a plain pointer to it and
// no buffer reference.
void FFMImageTransformer::FrameFreer::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

std::shared_ptr<FFMImageTransformer> FFMImageTransformer::imageTransformerForInputImagesWithPixelFormat(
        int inputPixelFormat, uint32_t outputPixelFormat,
        std::shared_ptr<AVMImageResizeDetails> resizingOptions)
{
    // The other methods use resizeOptions_ without a null check, so no transformer is made without
    // it.
    if (!resizingOptions) {
        return nullptr;
    }
    auto transformer = std::make_shared<FFMImageTransformer>();
    transformer->inputPixelFormat_ = inputPixelFormat;
    transformer->outputPixelFormat_ = outputPixelFormat;
    transformer->pixelConverter_ = AVMPixelConverter::pixelConverterWithInputPixelFormat(
            FFMVideoMediaTransformer::avmEquivalentPixelFormatForFFmpegPixelFormat(inputPixelFormat),
            AVMPixelConverter::pixelFormatFromFourCharCodeDefinition(outputPixelFormat), false);
    // The black image exists just for resize types that leave borders. Its presence is what later
    // makes a picture get framed, so it has to match the output's size and format.
    if (AVMImageResizeDetails::resizeTypeNeedsBoundingBox(resizingOptions->resizeType())) {
        transformer->cachedBlackImage_ =
                AVMImage::blackImageWithDimensions(resizingOptions->outputDimensions(), outputPixelFormat);
    }
    // Moved last, because the lines above still read the options.
    transformer->resizeOptions_ = std::move(resizingOptions);
    transformer->reusableFrame_.reset(av_frame_alloc());
    return transformer;
}

// Translates the four-character code to an FFmpeg format and hands over to the factory above; a
// code it does not handle gives null.
std::shared_ptr<FFMImageTransformer> FFMImageTransformer::imageTransformerForInputImagesWithQTPixelFormat(
        uint32_t inputFourCC, uint32_t outputPixelFormat,
        std::shared_ptr<AVMImageResizeDetails> resizingOptions)
{
    int input = AV_PIX_FMT_NONE;
    if (inputFourCC == kAVMFourCC_32ARGB) {
        input = AV_PIX_FMT_ARGB;
    } else if (inputFourCC == kAVMFourCC_2vuy || inputFourCC == kFourCC_yuvs || inputFourCC == kFourCC_yuvf) {
        input = AV_PIX_FMT_UYVY422;
    } else {
        return nullptr;
    }
    return imageTransformerForInputImagesWithPixelFormat(input, outputPixelFormat,
                                                         std::move(resizingOptions));
}

std::shared_ptr<AVMImage>
FFMImageTransformer::resampledImageFromPixelBuffer(const PixelBufferRef& pixelBuffer)
{
    if (!pixelBuffer || !reusableFrame_) {
        return nullptr;
    }
    // This crop copies a region in the buffer's own pixel format. Neither the scaler nor the
    // converter runs, and outputPixelFormat_ is not used.
    if (resizeOptions_->resizeType() == AVMImageResizeTypeCrop) {
        const Size output = resizeOptions_->outputDimensions();
        auto result = AVMImage::imageWithWidth(uint64_t(output.width), uint64_t(output.height),
                                               pixelBuffer->pixelFormatType());
        if (!result || !AVMImage::overwritePixelsInPixelBuffer(result->pixelBuffer(), pixelBuffer,
                                                               resizeOptions_->originalImageBoundingBox(),
                                                               Point{0, 0}, pixelBuffer->pixelFormatType())) {
            return nullptr;
        }
        return result;
    }
    // The frame describes the buffer's own rows (also when they are padded).
    AVFrame* frame = reusableFrame_.get();
    const auto width = int(pixelBuffer->width());
    const auto height = int(pixelBuffer->height());
    // The smallest row that can hold the width: 1920 pixels of UYVY422 need 3840 bytes. A longer
    // row is fine, being padding, but a shorter one would make the scaler read past it. Both sides
    // must have a single plane, since just data[0] is set below.
    const int tightRow = av_image_get_linesize(AVPixelFormat(inputPixelFormat_), width, 0);
    if (tightRow <= 0 || av_pix_fmt_count_planes(AVPixelFormat(inputPixelFormat_)) != 1 ||
        pixelBuffer->planeCount() != 1 || size_t(tightRow) > pixelBuffer->bytesPerRow()) {
        logf("FFMImageTransformer: the pixel buffer does not hold {}x{} pictures of the input format", width,
             height);
        return nullptr;
    }
    // The lock spans the whole conversion because the frame borrows the buffer's memory. The
    // checks that can return early come before it, so each lock meets its unlock.
    pixelBuffer->lockBaseAddress(kPixelBufferLockReadOnly);
    // Clears what an earlier call left behind, as only the first entry is filled in again.
    std::fill(std::begin(frame->data), std::end(frame->data), nullptr);
    std::fill(std::begin(frame->linesize), std::end(frame->linesize), 0);
    frame->data[0] = static_cast<uint8_t*>(pixelBuffer->baseAddress());
    frame->linesize[0] = int(pixelBuffer->bytesPerRow());
    frame->width = width;
    frame->height = height;
    frame->format = inputPixelFormat_;
    auto result = resizedAndConvertedAVMImageFromAVFrame(frame, SWS_LANCZOS);
    pixelBuffer->unlockBaseAddress(kPixelBufferLockReadOnly);
    return result;
}

// The pixels must be in inputPixelFormat_; the frame's own format field is not consulted. If the
// preserved size is 1024x576 within a 1024x768 output, the picture is scaled and converted at
// 1024x576, then blended onto the black image at the preserved origin. Without a black image it is
// returned at 1024x576.
std::shared_ptr<AVMImage>
FFMImageTransformer::resizedAndConvertedAVMImageFromAVFrame(const AVFrame* frame, int resizeAlgorithmFlags)
{
    if (!frame || frame->width <= 0 || frame->height <= 0) {
        return nullptr;
    }
    if (resizeOptions_->resizeType() == AVMImageResizeTypeCrop) {
        return croppedAndConvertedAVMImageFromAVFrame(frame);
    }
    const Size preserved = resizeOptions_->preservedRatioDimensions();
    const int w = int(preserved.width), h = int(preserved.height);
    const auto format = AVPixelFormat(inputPixelFormat_);
    uint8_t* planes[4] = {};
    int lineSizes[4] = {};
    // The sizes are tested before anything is allocated. Rows are aligned to 64 bytes, so 1000
    // ARGB pixels take 4032 bytes rather than 4000, and later steps must go by lineSizes.
    if (w <= 0 || h <= 0 || av_image_alloc(planes, lineSizes, w, h, format, 64) < 0) {
        return nullptr;
    }
    // One allocation holds all the planes and begins at planes[0], so freeing that pointer
    // releases the lot on each return below.
    const std::unique_ptr<uint8_t, AVFreer> scratch(planes[0]);
    // The same format on both sides leaves swscale with the resizing alone.
    FFMScaleContextPtr context(sws_getContext(frame->width, frame->height, format, w, h, format,
                                              resizeAlgorithmFlags, nullptr, nullptr, nullptr));
    if (!context ||
        sws_scale(context.get(), frame->data, frame->linesize, 0, frame->height, planes, lineSizes) <= 0) {
        logf("FFMImageTransformer: cannot scale {}x{} to {}x{}", frame->width, frame->height, w, h);
        return nullptr;
    }
    const uint8_t* const input[4] = {planes[0], planes[1], planes[2], planes[3]};
    auto picture = convertedImage(input, lineSizes, w, h);
    if (!picture || !cachedBlackImage_) {
        return picture;
    }
    // Blending writes into its target, so it works on a copy and the cached image stays black for
    // the next picture.
    auto framed = cachedBlackImage_->copy();
    if (!AVMImage::blendImage(picture, framed->pixelBuffer(), outputPixelFormat_,
                              resizeOptions_->preservedImageOrigin(), nullptr)) {
        return nullptr;
    }
    return framed;
}

// The whole frame is converted at its own size first, and the output-sized part is then copied out
// of it. The caller gets an image of the output size even when there was no frame or the
// conversion failed.
std::shared_ptr<AVMImage> FFMImageTransformer::croppedAndConvertedAVMImageFromAVFrame(const AVFrame* frame)
{
    const Size output = resizeOptions_->outputDimensions();
    auto result =
            AVMImage::imageWithWidth(uint64_t(output.width), uint64_t(output.height), outputPixelFormat_);
    if (!result || !frame) {
        return result;
    }
    const uint8_t* const input[4] = {frame->data[0], frame->data[1], frame->data[2], frame->data[3]};
    const auto full = convertedImage(input, frame->linesize, frame->width, frame->height);
    if (full) {
        AVMImage::overwritePixelsInImage(result, full, Rect{0, 0, output.width, output.height}, Point{0, 0});
    }
    return result;
}

// Makes a new image of the given size and fills it from the planes, by plain copy when the
// converter offers no method and through that method otherwise. The planes are borrowed for the
// duration of the call.
std::shared_ptr<AVMImage> FFMImageTransformer::convertedImage(const uint8_t* const planes[4],
                                                              const int lineSizes[4], int width,
                                                              int height) const
{
    auto picture =
            AVMImage::imageWithWidth(uint64_t(width), uint64_t(height), outputPixelFormat_, Dictionary{});
    if (!picture || !picture->pixelBuffer()) {
        return nullptr;
    }
    const auto& buffer = picture->pixelBuffer();
    const AVMPixelConversionMethod method = pixelConverter_ ? pixelConverter_->conversionMethod() : nullptr;
    if (!method) {
        // The formats agree: plane 0 row by row, never past either row.
        const size_t row = std::min(size_t(std::max(lineSizes[0], 0)), buffer->bytesPerRow());
        // Source and target each advance by their own row length: with 4032-byte source rows and
        // 4000-byte target rows, 4000 bytes are copied and the padding is skipped.
        for (int y = 0; y < height && planes[0]; ++y) {
            std::memcpy(static_cast<uint8_t*>(buffer->baseAddress()) + size_t(y) * buffer->bytesPerRow(),
                        planes[0] + size_t(y) * size_t(lineSizes[0]), row);
        }
        return picture;
    }
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(inputPixelFormat_));
    if (!descriptor) {
        return nullptr;
    }
    AVMPixelConversionEssence essence;
    // Stops at the first null plane, so the planes have to be filled without gaps.
    for (int p = 0; p < 4 && planes[p]; ++p) {
        // Planes 1 and 2 can hold vertically subsampled chroma; plane 0 and an alpha plane 3 have
        // full height.
        const int shift = (p == 1 || p == 2) ? descriptor->log2_chroma_h : 0;
        // Negating around the shift rounds up: for height 1081 and shift 1, -1081 >> 1 is -541,
        // giving 541 rows where 1081 >> 1 would lose the last one.
        const int planeHeight = -((-height) >> shift); // rows of the plane, rounded up
        essence.inputPlanes[size_t(p)] = planes[p];
        essence.inputLineSizes[size_t(p)] = uint64_t(std::max(lineSizes[p], 0));
        essence.inputPlaneBytes[size_t(p)] = uint64_t(std::max(lineSizes[p], 0)) * uint64_t(planeHeight);
    }
    for (size_t q = 0; q < buffer->planeCount() && q < kAVMMaxPixelPlanes; ++q) {
        essence.outputPlanes[q] = static_cast<uint8_t*>(buffer->baseAddressOfPlane(q));
        essence.outputLineSizes[q] = buffer->bytesPerRowOfPlane(q);
        essence.outputPlaneBytes[q] = buffer->bytesPerRowOfPlane(q) * buffer->heightOfPlane(q);
    }
    essence.hasOutputLineSizes = true;
    essence.imageWidth = uint64_t(width);
    essence.imageHeight = uint64_t(height);
    // If the method reports failure, the partly written picture is dropped and the caller gets
    // null.
    return method(&essence, 1, nullptr) ? picture : nullptr;
}

} // namespace pellix
