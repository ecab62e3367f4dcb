// AVMImageImport: power-of-two scaling, format changes of ARGB images, blend maps, neighbour mean.
#include "media/image/AVMImageImport.h"

#include "base/Log.h"
#include "base/PixelFormatDescription.h"
#include "media/image/AVMBitmapImageRep.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageBitmap.h"
#include "media/image/AVMImageResampler.h"
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPixelFormat.h"

#include <algorithm>
#include <cstring>

namespace pellix {
namespace {

// An image the Lanczos filter can resize: itself, or its pixels brought to 32.
std::shared_ptr<AVMImage> resizableImage(const std::shared_ptr<AVMImage>& image)
{
    // The image must be non-null and have pixels; scaledBy checks both before calling.
    if (AVMImage::canResizeImagesWithPixelFormat(image->pixelFormat())) {
        return image;
    }
    const auto bitmap = AVMImageBitmap::bitmapImageRepWithImage(*image);
    // Goes through three-sample RGB, so the alpha of the source is not carried over and the result
    // is opaque.
    auto rep = bitmap ? AVMBitmapImageRep::make(bitmap->width(), bitmap->height(), 8, 3) : std::nullopt;
    if (!rep) {
        return nullptr;
    }
    // The smaller of the two sizes bounds the copy, so neither buffer is overrun if they differ.
    std::memcpy(rep->bitmapData(), bitmap->rgb().data(), std::min(rep->dataSize(), bitmap->rgb().size()));
    return AVMImageImport::imageFromBitmap(*rep, kAVMFourCC_32ARGB);
}

// Shared last step of both scaling directions. Null comes back for an image without pixels or one
// that cannot be brought to a resizable format.
std::shared_ptr<AVMImage> scaledBy(const std::shared_ptr<AVMImage>& image, double scale)
{
    const auto source = image && image->pixelBuffer() ? resizableImage(image) : nullptr;
    if (!source) {
        return nullptr;
    }
    const Size size = source->dimensions();
    // Sides are rounded down but kept at 1 or more, so a thin picture does not vanish: 1000 by 3
    // at scale 0.25 becomes 250 by 1.
    const Size scaled{std::max(1.0, std::floor(size.width * scale)),
                      std::max(1.0, std::floor(size.height * scale))};
    return AVMImageResampler::lanczos3ResizedImage(source->pixelBuffer(), scaled);
}

// Only the source dimensions are passed on, so both images must have the same size. convertedImage
// makes the output from the dimensions of its input.
bool convertARGB(AVMPixelConversionMethod method, const AVMImage& in, AVMImage& out)
{
    const auto& source = in.pixelBuffer();
    const auto& destination = out.pixelBuffer();
    auto essence = AVMPixelConversionEssenceFromPlanes(
            {{static_cast<const uint8_t*>(source->baseAddress()), source->bytesPerRow(),
              source->bytesPerRow() * source->height()}},
            {{static_cast<uint8_t*>(destination->baseAddress()), destination->bytesPerRow(),
              destination->bytesPerRow() * destination->height()}},
            true, source->width(), source->height());
    return method(&essence, 0, nullptr);
}

// 'b64a' to 32, or 32 to 'b64a', by shifting each word.
std::shared_ptr<AVMImage> changedDepth(const AVMImage& in, uint32_t output)
{
    // The input must have the opposite depth to output, since the loop decides from output alone
    // whether to read words or bytes.
    const Size size = in.dimensions();
    auto out = AVMImage::imageWithWidth(uint64_t(size.width), uint64_t(size.height), output);
    if (!out) {
        return nullptr;
    }
    const auto& s = in.pixelBuffer();
    const auto& d = out->pixelBuffer();
    for (size_t y = 0; y < s->height(); ++y) {
        const auto* srow = static_cast<const uint8_t*>(s->baseAddress()) + y * s->bytesPerRow();
        auto* drow = static_cast<uint8_t*>(d->baseAddress()) + y * d->bytesPerRow();
        // Four samples per pixel, with alpha treated like the colours; the channel order stays as
        // it is.
        for (size_t i = 0; i < s->width() * 4; ++i) {
            if (output == kAVMFourCC_32ARGB) {
                drow[i] = uint8_t(reinterpret_cast<const uint16_t*>(srow)[i] >> 8);
            } else {
                // Multiplying by 257 repeats the byte in both halves of the word: 0x80 becomes
                // 0x8080, and 0xFF becomes 0xFFFF, so full scale stays full scale. Shifting right
                // by 8 gives the original byte back.
                reinterpret_cast<uint16_t*>(drow)[i] = uint16_t(srow[i] * 257U);
            }
        }
    }
    return out;
}

// Only formats that need a colour conversion are listed. convertedImage deals with 32ARGB and b64a
// before it asks, and null here makes it fail.
AVMPixelConversionMethod argbConversion(uint32_t output)
{
    switch (output) {
    case kAVMFourCC_2vuy:
        return ARGB_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved;
    case kAVMFourCC_v216:
        return ARGB_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved;
    case kAVMFourCC_y416:
        return ARGB_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved;
    default:
        return nullptr;
    }
}

} // namespace

// Counts halvings on the width alone and applies the resulting factor to both sides in a single
// resize. From 1000 to at most 300 the width goes 500, 250, so the scale is 0.25.
std::shared_ptr<AVMImage> AVMImageImport::scaledCIImage(const std::shared_ptr<AVMImage>& image,
                                                        uint64_t currentWidth, uint64_t maximumWidth)
{
    if (!image) {
        return nullptr;
    }
    if (currentWidth <= maximumWidth) {
        // A copy, not the shared image, so the caller gets a separate object even when nothing is
        // resized.
        return image->copy();
    }
    double scale = 1.0;
    // A maximum of 0 still ends the loop, because repeated halving finally underflows to 0;
    // scaledBy then holds each side at 1 pixel.
    for (double width = double(currentWidth); width > double(maximumWidth); width *= 0.5) {
        scale *= 0.5;
    }
    return scaledBy(image, scale);
}

// The mirror of scaledCIImage: from 640 to at least 1920 the width goes 1280, 2560, so the scale
// is 4 and the result may be wider than asked.
std::shared_ptr<AVMImage> AVMImageImport::scaledCIImageToMinimumWidth(const std::shared_ptr<AVMImage>& image,
                                                                      uint64_t currentWidth,
                                                                      uint64_t minimumWidth)
{
    if (!image) {
        return nullptr;
    }
    // Width 0 must be caught here, because doubling 0 never reaches the minimum and the loop would
    // not end.
    if (currentWidth >= minimumWidth || currentWidth == 0) {
        return image->copy();
    }
    double scale = 1.0;
    for (double width = double(currentWidth); width < double(minimumWidth); width *= 2.0) {
        scale *= 2.0;
    }
    return scaledBy(image, scale);
}

// Uses 32ARGB as the common middle form. A null image, one without pixels or one already in the
// wanted format is returned as it is, sharing the same object, so changes to the result can show
// in the input.
std::shared_ptr<AVMImage> AVMImageImport::convertedImage(const std::shared_ptr<AVMImage>& image,
                                                         uint32_t outputPixelFormat)
{
    if (!image || !image->pixelBuffer() || image->pixelFormat() == outputPixelFormat) {
        return image;
    }
    // A b64a source is cut to 8 bits first, so going on to v216 or y416 gives 16-bit samples that
    // carry only 8 bits of source precision.
    auto argb = image->pixelFormat() == kAVMFourCC_b64a ? changedDepth(*image, kAVMFourCC_32ARGB) : image;
    // Sources other than 32ARGB and b64a end here with null.
    if (!argb || argb->pixelFormat() != kAVMFourCC_32ARGB) {
        return nullptr;
    }
    if (outputPixelFormat == kAVMFourCC_32ARGB) {
        return argb;
    }
    if (outputPixelFormat == kAVMFourCC_b64a) {
        return changedDepth(*argb, kAVMFourCC_b64a);
    }
    const AVMPixelConversionMethod method = argbConversion(outputPixelFormat);
    const Size size = argb->dimensions();
    auto out =
            method ? AVMImage::imageWithWidth(uint64_t(size.width), uint64_t(size.height), outputPixelFormat)
                   : nullptr;
    if (!out || !convertARGB(method, *argb, *out)) {
        logf("AVMImageImport: cannot convert to format 0x{:08X}", outputPixelFormat);
        return nullptr;
    }
    return out;
}

// Stores one float per pixel, row after row without the buffer's row padding. For other formats,
// or without pixels, it returns early and leaves a map already on the image untouched.
void AVMImageImport::buildBlendMap(AVMImage& image)
{
    const auto& buffer = image.pixelBuffer();
    if (image.pixelFormat() != kAVMFourCC_32ARGB || !buffer) {
        return;
    }
    if (!buffer->lockBaseAddress(kPixelBufferLockReadOnly)) {
        logLine("Lock problem");
    }
    std::vector<float> map(buffer->width() * buffer->height());
    for (size_t y = 0; y < buffer->height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(buffer->baseAddress()) + y * buffer->bytesPerRow();
        for (size_t x = 0; x < buffer->width(); ++x) {
            // Alpha is the first of the four bytes of an ARGB pixel. Byte 51 becomes 0.2 and 255
            // becomes 1.0.
            map[y * buffer->width() + x] = float(row[x * 4]) / 255.0f;
        }
    }
    buffer->unlockBaseAddress(kPixelBufferLockReadOnly);
    image.setPixelAlphaBlendMap(std::move(map));
}

// Works on its own copy of the map, so other is not changed. The length comes from the dimensions
// of other, not from those of image.
void AVMImageImport::copyBlendMapFromImage(AVMImage& image, const AVMImage& other)
{
    const Size size = other.dimensions();
    auto map = other.pixelAlphaBlendMap();
    // An empty map stays empty, so having no map is not turned into a fully transparent one. A
    // short map is filled up with 0: for a 4 by 2 picture, 6 entries become 8.
    map.resize(map.empty() ? 0 : size_t(size.width) * size_t(size.height), 0.0f);
    image.setPixelAlphaBlendMap(std::move(map));
}

uint32_t AVMImageImport::argbBlendMapPixelTypeNeededForFinalOutputPixelFormatType(uint32_t fourcc)
{
    const PixelFormatDescription* d = PixelFormatDescription::find(fourcc);
    // Exactly 32 bits still gives 32ARGB, and so does a format that has no description.
    return d && d->bitsPerBlock > 32 ? kAVMFourCC_b64a : kAVMFourCC_32ARGB;
}

// Smooths the picture by averaging the units around each one, leaving out the unit itself. It
// reads from the input and writes to a new image, so means already computed do not feed into later
// ones.
std::shared_ptr<AVMImage>
AVMImageImport::interpolatedYUV422TextImageFromInputYUV422TextImage(const AVMImage& image)
{
    const auto& in = image.pixelBuffer();
    if (!in || image.pixelFormat() != kAVMFourCC_2vuy) {
        return nullptr;
    }
    auto result = AVMImage::imageWithWidth(in->width(), in->height(), kAVMFourCC_2vuy);
    if (!result) {
        return nullptr;
    }
    const auto& out = result->pixelBuffer();
    // A unit is four bytes covering two pixels, so an odd width is rounded up: 5 pixels make 3
    // units. The counts are signed because the neighbour positions below can be -1, which an
    // unsigned type would turn into a huge value.
    const auto units = int64_t((in->width() + 1) / 2);
    const auto rows = int64_t(in->height());
    const auto unitAt = [&](int64_t row, int64_t unit) {
        return static_cast<const uint8_t*>(in->baseAddress()) + size_t(row) * in->bytesPerRow() +
               size_t(unit) * 4;
    };
    for (int64_t row = 0; row < rows; ++row) {
        auto* outRow = static_cast<uint8_t*>(out->baseAddress()) + size_t(row) * out->bytesPerRow();
        for (int64_t unit = 0; unit < units; ++unit) {
            uint32_t sums[4] = {0, 0, 0, 0};
            uint32_t count = 0;
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const int64_t r = row + dy, u = unit + dx;
                    // Neighbours outside the picture are left out, not replaced. With at least two
                    // rows and two units, a corner has 3 neighbours; in larger pictures an edge
                    // has 5 and an inner unit 8.
                    if ((dx == 0 && dy == 0) || r < 0 || r >= rows || u < 0 || u >= units) {
                        continue;
                    }
                    const uint8_t* n = unitAt(r, u);
                    for (int b = 0; b < 4; ++b) {
                        // Each byte position is summed separately, so luma and the two chroma
                        // samples do not mix. The largest sum is 8 times 255, or 2040.
                        sums[b] += n[b];
                    }
                    ++count;
                }
            }
            const uint8_t* self = unitAt(row, unit);
            for (int b = 0; b < 4; ++b) {
                // The division drops the remainder: a sum of 50 over 3 neighbours gives 16. A
                // picture of a single unit has no neighbours, so its bytes are copied, which also
                // avoids dividing by zero.
                outRow[unit * 4 + b] = count ? uint8_t(sums[b] / count) : self[b];
            }
        }
    }
    return result;
}

} // namespace pellix
