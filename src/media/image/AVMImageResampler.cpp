/*
 * Resizes pixel buffers with a Lanczos kernel, either once through the static functions or
 * repeatedly through an object that keeps its kernel. Both routes check the buffer first and then
 * meet in runKernel, which allocates the output, locks both buffers and picks the sample width. An
 * object made from resize details also keeps those details and, for framed types, a black image.
 * Each picture is then cropped, filtered and placed into a copy of that image, or just filtered.
 * Failures come back as null.
 */
#include "media/image/AVMImageResampler.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageResizeDetails.h"
#include "media/pixels/AVMPixelFormat.h"

#include <limits>

namespace pellix {
namespace {

// Output sides are stored as int32_t, so this is the largest that survives the conversion.
constexpr double kMaxOutputSide = double(std::numeric_limits<int32_t>::max());

bool isSixteenBit(uint32_t fourcc)
{
    return fourcc == kAVMFourCC_b64a || fourcc == kAVMFourCC_y416;
}

// Whether the buffer really holds width × height pixels of four components of the format.
bool bufferHolds(const PixelBuffer& buffer, uint64_t width, uint64_t height, uint32_t fourcc)
{
    // Four components of two bytes or of one: a 1920-pixel row needs 15360 or 7680 bytes. Rows may
    // be longer because of padding.
    const uint64_t bytesPerPixel = isSixteenBit(fourcc) ? 8 : 4;
    return buffer.baseAddress() && buffer.width() >= width && buffer.height() >= height &&
           buffer.bytesPerRow() >= width * bytesPerPixel;
}

// Does not check the source itself: callers must have passed it through bufferHolds with the
// kernel's source size, or the filter would read outside the buffer.
std::shared_ptr<AVMImage> runKernel(const AVMLanczosKernel& kernel, const PixelBufferRef& source,
                                    uint64_t newCols, uint64_t newRows, uint32_t fourcc)
{
    auto output = AVMImage::imageWithWidth(newCols, newRows, fourcc);
    if (!output || !output->pixelBuffer()) {
        return nullptr;
    }
    const auto& out = output->pixelBuffer();
    source->lockBaseAddress(kPixelBufferLockReadOnly);
    out->lockBaseAddress();
    // Addresses are fetched only while the locks are held, and are not used after the unlocks.
    const auto* in = static_cast<const uint8_t*>(source->baseAddress());
    auto* dst = static_cast<uint8_t*>(out->baseAddress());
    // The sample type and its top value must agree with the format, as both buffers are handed
    // over as plain bytes.
    if (isSixteenBit(fourcc)) {
        kernel.resize<uint16_t>(in, source->bytesPerRow(), dst, out->bytesPerRow(), 65535.0);
    } else {
        kernel.resize<uint8_t>(in, source->bytesPerRow(), dst, out->bytesPerRow(), 255.0);
    }
    out->unlockBaseAddress();
    source->unlockBaseAddress(kPixelBufferLockReadOnly);
    return output;
}

bool outputSizeIsUsable(Size dimensions)
{
    // NaN fails too, since every comparison with it is false. A side of 0.5 is refused, while 1.9
    // passes and is later truncated to 1.
    return dimensions.width >= 1 && dimensions.height >= 1 && dimensions.width <= kMaxOutputSide &&
           dimensions.height <= kMaxOutputSide;
}

} // namespace

// Expects sizes of at least 1, which the factories check beforehand; a negative output side would
// turn into a huge uint64_t for the kernel.
AVMImageResampler::AVMImageResampler(uint64_t oldCols, uint64_t oldRows, int32_t newCols, int32_t newRows,
                                     uint32_t pixelFormat)
    : oldCols_(oldCols), oldRows_(oldRows), newCols_(newCols), newRows_(newRows), pixelFormat_(pixelFormat),
      kernel_(oldCols, oldRows, uint64_t(newCols), uint64_t(newRows))
{
}

bool AVMImageResampler::canResizeImagesWithPixelFormat(uint32_t fourcc)
{
    return AVMImage::canResizeImagesWithPixelFormat(fourcc);
}

std::shared_ptr<AVMImageResampler>
AVMImageResampler::imageResamplerForImagesRepresentedBySamplePixelBuffer(const PixelBufferRef& sample,
                                                                         Size newDimensions)
{
    // The pixel format is not tested here. With an unsupported one the resampler is still made,
    // and filtering a picture then returns null.
    if (!sample || sample->width() == 0 || sample->height() == 0 || !outputSizeIsUsable(newDimensions)) {
        logf("AVMImageResampler: no resampler for {}x{}", newDimensions.width, newDimensions.height);
        return nullptr;
    }
    return std::make_shared<AVMImageResampler>(sample->width(), sample->height(),
                                               int32_t(newDimensions.width), int32_t(newDimensions.height),
                                               sample->pixelFormatType());
}

std::shared_ptr<AVMImageResampler> AVMImageResampler::imageResamplerForImagesRepresentedBySamplePixelBuffer(
        const PixelBufferRef& sample, std::shared_ptr<AVMImageResizeDetails> resizeOptions)
{
    if (!resizeOptions) {
        return nullptr;
    }
    // A crop has no resized size of its own; it never filters.
    const bool crop = resizeOptions->resizeType() == AVMImageResizeTypeCrop;
    // The kernel is built for a crop as well, though resampledImageFromPixelBuffer never runs it
    // for that type.
    auto resampler = imageResamplerForImagesRepresentedBySamplePixelBuffer(
            sample, crop ? resizeOptions->outputDimensions() : resizeOptions->preservedRatioDimensions());
    if (!resampler) {
        return nullptr;
    }
    // The frame is painted once here and copied for each picture.
    if (AVMImageResizeDetails::resizeTypeNeedsBoundingBox(resizeOptions->resizeType())) {
        resampler->cachedBlackImage_ = AVMImage::blackImageWithDimensions(resizeOptions->outputDimensions(),
                                                                          resampler->pixelFormat_);
    }
    // The details are shared with the caller, not copied. A later change to their type, box or
    // origin affects the next picture, while the kernel and black image stay as built.
    resampler->resizingOptions_ = std::move(resizeOptions);
    return resampler;
}

std::shared_ptr<AVMImage> AVMImageResampler::lanczos3ResizedImage(const PixelBufferRef& source,
                                                                  Size resizedDimensions,
                                                                  std::optional<uint32_t> pixelFormat,
                                                                  uint64_t width, uint64_t height)
{
    if (!source) {
        return nullptr;
    }
    const uint32_t fourcc = pixelFormat.value_or(source->pixelFormatType());
    // Without a format, any width and height passed in are replaced by the buffer's. With one,
    // both must be given, since their default of 0 is refused below.
    if (!pixelFormat) {
        width = source->width();
        height = source->height();
    }
    if (!canResizeImagesWithPixelFormat(fourcc) || !outputSizeIsUsable(resizedDimensions) || width == 0 ||
        height == 0 || !bufferHolds(*source, width, height, fourcc)) {
        return nullptr;
    }
    const auto newCols = uint64_t(resizedDimensions.width);
    const auto newRows = uint64_t(resizedDimensions.height);
    // The weights are worked out anew on every call, so a series of equal sizes is cheaper through
    // a resampler object.
    const AVMLanczosKernel kernel(width, height, newCols, newRows);
    return runKernel(kernel, source, newCols, newRows, fourcc);
}

std::shared_ptr<AVMImage>
AVMImageResampler::lanczos3ResizedImageFromImage(const std::shared_ptr<AVMImage>& image,
                                                 Size resizedDimensions)
{
    if (!image) {
        return nullptr;
    }
    const Size size = image->dimensions();
    // Passing the format makes the image's own dimensions count, so a buffer larger than the
    // picture is read only over the picture's area.
    return lanczos3ResizedImage(image->pixelBuffer(), resizedDimensions, image->pixelFormat(),
                                uint64_t(size.width), uint64_t(size.height));
}

std::shared_ptr<AVMImage>
AVMImageResampler::lanczos3ResampledImageFromPixelBuffer(const PixelBufferRef& pixelBuffer) const
{
    // Size and format must match exactly, because the kernel's weights belong to oldCols_ x
    // oldRows_ alone. Even a larger buffer is refused.
    if (!pixelBuffer || !canResizeImagesWithPixelFormat(pixelFormat_) ||
        pixelBuffer->pixelFormatType() != pixelFormat_ || pixelBuffer->width() != oldCols_ ||
        pixelBuffer->height() != oldRows_ || !bufferHolds(*pixelBuffer, oldCols_, oldRows_, pixelFormat_)) {
        return nullptr;
    }
    return runKernel(kernel_, pixelBuffer, uint64_t(newCols_), uint64_t(newRows_), pixelFormat_);
}

std::shared_ptr<AVMImage> AVMImageResampler::resampledImageFromPixelBuffer(const PixelBufferRef& pixelBuffer)
{
    if (!pixelBuffer) {
        return nullptr;
    }
    // Crop is tested first because it needs neither the frame nor the kernel: the bounding box
    // picks the source part, which lands at the output's top-left corner.
    if (resizingOptions_ && resizingOptions_->resizeType() == AVMImageResizeTypeCrop) {
        const Size output = resizingOptions_->outputDimensions();
        auto cropped =
                AVMImage::imageWithWidth(uint64_t(output.width), uint64_t(output.height), pixelFormat_);
        if (!cropped || !AVMImage::overwritePixelsInPixelBuffer(cropped->pixelBuffer(), pixelBuffer,
                                                                resizingOptions_->originalImageBoundingBox(),
                                                                Point{0, 0}, pixelFormat_)) {
            return nullptr;
        }
        return cropped;
    }
    if (cachedBlackImage_) {
        // Drawing into a copy keeps the cached image black for the next picture and gives each
        // caller its own result.
        auto framed = cachedBlackImage_->copy();
        auto resized = lanczos3ResampledImageFromPixelBuffer(pixelBuffer);
        if (!framed || !resized) {
            return nullptr;
        }
        const Size size = resized->dimensions();
        // For 1920x1080 fitted centred into 1280x720, the resized 960x540 picture lands at (160,
        // 90) and the rest stays black.
        if (!AVMImage::overwritePixelsInPixelBuffer(framed->pixelBuffer(), resized->pixelBuffer(),
                                                    Rect{0, 0, size.width, size.height},
                                                    resizingOptions_->preservedImageOrigin(), pixelFormat_)) {
            return nullptr;
        }
        return framed;
    }
    return lanczos3ResampledImageFromPixelBuffer(pixelBuffer);
}

} // namespace pellix
