/*
 * Turns bitmaps, encoded bytes, image files and solid colours into AVMImage pictures of a
 * requested pixel format. The entry points meet in imageFromBitmap, which writes 16-bit samples
 * straight into the ARGB formats, narrows them to 8 bits for other outputs, and sends 8-bit
 * samples through a conversion looked up by output format and sample count. An unscaled 32ARGB
 * file request first tries a decoder that skips the bitmap. Scaled file requests build an ARGB
 * picture, resize it and only then change its format, so a blend map is made last, from the final
 * pixels.
 */
#include "media/image/AVMImageImport.h"

#include "base/Log.h"
#include "media/image/AVMBitmapImageRep.h"
#include "media/image/AVMDPXDecoder.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMJPEGDecoder.h"
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPixelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pellix {
namespace {

struct BitmapConversion {
    uint32_t output;
    uint32_t samples;
    AVMPixelConversionMethod method;
};

// Looked up by output format and samples per pixel together. Three-sample bitmaps have no row for
// v216 or y416, so those pairs find no method. A new output format needs a row for each sample
// count it should accept.
constexpr BitmapConversion kBitmapConversions[] = {
        {kAVMFourCC_32ARGB, 4, RGBA_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved},
        {kAVMFourCC_32ARGB, 3, RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved},
        {kAVMFourCC_2vuy, 4, RGBA_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved},
        {kAVMFourCC_2vuy, 3, RGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved},
        {kAVMFourCC_v216, 4, RGBA_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved},
        {kAVMFourCC_y416, 4, RGBA_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved},
        {kAVMFourCC_b64a, 4, RGBA_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved},
        {kAVMFourCC_b64a, 3, RGB_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved},
};

// Null means the pair has no direct conversion, and imageFromBitmap tests for that before it
// allocates an output image.
AVMPixelConversionMethod bitmapConversion(uint32_t output, uint32_t samples)
{
    for (const auto& c : kBitmapConversions) {
        if (c.output == output && c.samples == samples) {
            return c.method;
        }
    }
    return nullptr;
}

// Runs one table method from packed input samples into the pixel buffer of out. The picture size
// handed to the method is that of the output buffer, so out must have been made with the bitmap's
// own dimensions, as imageFromBitmap does.
bool convertInto(AVMPixelConversionMethod method, const uint8_t* in, uint64_t inBytesPerRow, uint64_t inBytes,
                 AVMImage& out)
{
    const auto& buffer = out.pixelBuffer();
    if (!buffer) {
        return false;
    }
    buffer->lockBaseAddress();
    auto* base = static_cast<uint8_t*>(buffer->baseAddress());
    auto essence = AVMPixelConversionEssenceFromPlanes(
            {{in, inBytesPerRow, inBytes}},
            {{base, buffer->bytesPerRow(), buffer->bytesPerRow() * buffer->height()}}, true, buffer->width(),
            buffer->height());
    // The result is kept in a variable so that the buffer is unlocked after a failed conversion as
    // well as after a good one.
    const bool converted = method(&essence, 0, nullptr);
    buffer->unlockBaseAddress();
    return converted;
}

// 16-bit samples narrowed to 8 bits.
std::optional<AVMBitmapImageRep> narrowed(const AVMBitmapImageRep& wide)
{
    auto rep = AVMBitmapImageRep::make(wide.width(), wide.height(), 8, wide.samplesPerPixel());
    if (!rep) {
        return std::nullopt;
    }
    const uint64_t count = wide.width() * wide.height() * wide.samplesPerPixel();
    const auto* in = reinterpret_cast<const uint16_t*>(wide.bitmapData());
    for (uint64_t i = 0; i < count; ++i) {
        // Keeps the high byte and drops the low one without rounding: 0x80FF becomes 0x80, and
        // 0xFFFF becomes 0xFF.
        rep->bitmapData()[i] = uint8_t(in[i] >> 8);
    }
    return rep;
}

// 16-bit RGB(A) samples as ARGB samples of the output type, shifted right by shift bits; opaque
// without alpha. One pass over the picture.
template <typename Sample, int shift>
std::shared_ptr<AVMImage> argbImageFromWide(const AVMBitmapImageRep& wide, uint32_t pixelFormat)
{
    auto image = AVMImage::imageWithWidth(wide.width(), wide.height(), pixelFormat);
    if (!image || !image->pixelBuffer()) {
        return nullptr;
    }
    const auto& buffer = image->pixelBuffer();
    const uint32_t samples = wide.samplesPerPixel();
    for (uint64_t y = 0; y < wide.height(); ++y) {
        // Input and output rows are each found from their own stride, as either side may pad its
        // rows. The stride counts bytes, so it is added before the cast to the sample type.
        const auto* in = reinterpret_cast<const uint16_t*>(wide.bitmapData() + y * wide.bytesPerRow());
        auto* out = reinterpret_cast<Sample*>(static_cast<uint8_t*>(buffer->baseAddress()) +
                                              y * buffer->bytesPerRow());
        for (uint64_t x = 0; x < wide.width(); ++x, in += samples, out += 4) {
            // Alpha moves from last to first. With shift 8, the RGB pixel 0x1234, 0x8000, 0xFFFF
            // becomes 0xFF, 0x12, 0x80, 0xFF; the missing alpha is taken as 0xFFFF and shifted
            // like the rest. With shift 0 the words keep their full value.
            out[0] = Sample((samples == 4 ? in[3] : 0xFFFF) >> shift);
            out[1] = Sample(in[0] >> shift), out[2] = Sample(in[1] >> shift), out[3] = Sample(in[2] >> shift);
        }
    }
    return image;
}

// What stands for a picture that only the drawing side can use: a drawable of its natural format.
std::shared_ptr<AVMImage> drawableOnlyImage(const AVMBitmapImageRep& bitmap)
{
    // Output 0 names no real format, so one is picked by depth here: b64a keeps 16-bit samples
    // whole, and 32ARGB serves the others.
    const uint32_t natural = bitmap.bitsPerSample() == 16 ? kAVMFourCC_b64a : kAVMFourCC_32ARGB;
    auto image = AVMImageImport::imageFromBitmap(bitmap, natural);
    return AVMImage::imageWithCIImage(image ? image->pixelBuffer() : nullptr);
}

void addBlendMapFromAlpha(AVMImage& image)
{
    AVMImageImport::buildBlendMap(image);
}

// JPEG and 10-bit RGB DPX pictures decoded straight into 32-bit ARGB, with no bitmap and no
// conversion pass in between; null for other kinds, and for data the bitmap path is to judge.
std::shared_ptr<AVMImage> directARGBImage(const AVMBitmapImageRep::FileContents& contents)
{
    const uint8_t* data = contents.bytes();
    // The kind is judged by the leading bytes, not by a file name. The size test comes first so
    // that memcmp does not read past the end of short data.
    if (contents.size >= 3 && std::memcmp(data, "\xFF\xD8\xFF", 3) == 0) {
        return AVMJPEGDecoder::decodeARGB(data, contents.size);
    }
    // Both byte orders of the DPX magic are accepted.
    if (contents.size >= 4 && (std::memcmp(data, "SDPX", 4) == 0 || std::memcmp(data, "XPDS", 4) == 0)) {
        return AVMDPXDecoder::decodeARGB(data, contents.size);
    }
    return nullptr;
}

} // namespace

std::shared_ptr<AVMImage> AVMImageImport::imageFromBitmap(const AVMBitmapImageRep& bitmap,
                                                          uint32_t outputPixelFormat, bool createBlendMap)
{
    const uint32_t unusable =
            AVMBitmapImageRep::kAlphaFirstBitmapFormat | AVMBitmapImageRep::kFloatingPointSamplesBitmapFormat;
    if (outputPixelFormat == 0 || (bitmap.bitmapFormat() & unusable) != 0) {
        return drawableOnlyImage(bitmap);
    }
    if (bitmap.bitsPerSample() == 16) {
        if (outputPixelFormat == kAVMFourCC_b64a) {
            // createBlendMap has no effect for this output, because buildBlendMap reads 32ARGB
            // pixels only.
            return argbImageFromWide<uint16_t, 0>(bitmap, kAVMFourCC_b64a);
        }
        if (outputPixelFormat == kAVMFourCC_32ARGB) {
            auto image = argbImageFromWide<uint8_t, 8>(bitmap, kAVMFourCC_32ARGB);
            if (image && createBlendMap) {
                addBlendMapFromAlpha(*image);
            }
            return image;
        }
        // The remaining outputs have conversions from 8-bit samples only. The narrowed copy
        // reports 8 bits, so the nested call passes over this branch and goes on to the table.
        const auto narrow = narrowed(bitmap);
        return narrow ? imageFromBitmap(*narrow, outputPixelFormat, createBlendMap) : nullptr;
    }
    const AVMPixelConversionMethod method = bitmapConversion(outputPixelFormat, bitmap.samplesPerPixel());
    auto image =
            method ? AVMImage::imageWithWidth(bitmap.width(), bitmap.height(), outputPixelFormat) : nullptr;
    // The order of the tests matters: without a method no image is made, and convertInto is then
    // not reached with a null method or a null image.
    if (!image ||
        !convertInto(method, bitmap.bitmapData(), bitmap.bytesPerRow(), bitmap.dataSize(), *image)) {
        return drawableOnlyImage(bitmap);
    }
    if (createBlendMap && outputPixelFormat == kAVMFourCC_32ARGB) {
        addBlendMapFromAlpha(*image);
    }
    return image;
}

std::shared_ptr<AVMImage> AVMImageImport::imageFromData(const std::vector<uint8_t>& data)
{
    const auto bitmap = AVMBitmapImageRep::imageRepWithData(data.data(), data.size());
    if (!bitmap) {
        return nullptr;
    }
    // The output follows the depth of the data, so 16-bit samples are not cut to 8 bits.
    return imageFromBitmap(*bitmap, bitmap->bitsPerSample() == 16 ? kAVMFourCC_b64a : kAVMFourCC_32ARGB);
}

std::shared_ptr<AVMImage> AVMImageImport::imageFromFileAtURL(const std::filesystem::path& url, double scaling,
                                                             uint32_t outputPixelFormat, bool createBlendMap)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // infinity is caught by the second test.
    if (!(scaling > 0) || !std::isfinite(scaling)) {
        return nullptr;
    }
    const auto contents = AVMBitmapImageRep::contentsOfFile(url);
    if (!contents) {
        return nullptr;
    }
    // The direct decoders give full-size 32ARGB pictures, so other sizes and formats have to go
    // through a bitmap. A null result is not yet a failure: the same contents are tried again
    // below.
    if (scaling == 1.0 && outputPixelFormat == kAVMFourCC_32ARGB) {
        if (auto image = directARGBImage(*contents)) {
            if (createBlendMap) {
                addBlendMapFromAlpha(*image);
            }
            return image;
        }
    }
    const auto bitmap = AVMBitmapImageRep::imageRepWithFileContents(*contents, url);
    if (!bitmap) {
        return nullptr;
    }
    // Output 0 leaves here too, at the bitmap's own size whatever the scaling.
    if (scaling == 1.0 || outputPixelFormat == 0) {
        return imageFromBitmap(*bitmap, outputPixelFormat, createBlendMap);
    }
    // Resizing happens in ARGB. The 16-bit form is kept only when the bitmap is 16-bit and b64a is
    // wanted; the other outputs are converted from 32ARGB afterwards.
    const uint32_t natural = bitmap->bitsPerSample() == 16 && outputPixelFormat == kAVMFourCC_b64a
                                     ? kAVMFourCC_b64a
                                     : kAVMFourCC_32ARGB;
    const auto unscaled = imageFromBitmap(*bitmap, natural);
    // The cap keeps a huge scaling from producing a value that does not fit uint64_t, and it also
    // bounds the doubling that follows.
    const double target =
            std::min(double(bitmap->width()) * scaling, double(AVMBitmapImageRep::kMaxSide) * 4);
    const auto width = uint64_t(target);
    // A bitmap 1000 wide with scaling 0.3 has a target of 300 and is halved twice, to 250. With
    // scaling 3 the target is 3000 and it is doubled twice, to 4000.
    const auto scaled = scaling < 1 ? scaledCIImage(unscaled, bitmap->width(), width)
                                    : scaledCIImageToMinimumWidth(unscaled, bitmap->width(), width);
    // Returns the scaled picture itself when the format already agrees, and passes on a null from
    // a failed resize.
    auto image = convertedImage(scaled, outputPixelFormat);
    // Built after the resize so that the map has one entry for each pixel of the final picture.
    if (image && createBlendMap && outputPixelFormat == kAVMFourCC_32ARGB) {
        addBlendMapFromAlpha(*image);
    }
    return image;
}

std::shared_ptr<AVMImage> AVMImageImport::imageFromBackgroundColor(const std::optional<AVMRGBAColor>& color,
                                                                   const Rect& boundingBox,
                                                                   uint32_t pixelFormat)
{
    // Negative sides count as 0. The casts below drop fractions, so a box 10.9 wide gives 10
    // pixels.
    const double width = std::max(boundingBox.width, 0.0);
    const double height = std::max(boundingBox.height, 0.0);
    auto canvas = AVMBitmapImageRep::make(uint64_t(width), uint64_t(height), 8, 4);
    if (!canvas) {
        logf("AVMImageImport: no {}x{} colour picture", width, height);
        return nullptr;
    }
    const AVMRGBAColor fill = color.value_or(AVMRGBAColor{1, 1, 1, 0});
    // Clamps first, so components outside 0 to 1 cannot wrap around in the byte, then rounds: 0.5
    // gives 127.5 and so 128.
    const auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    // A fully transparent fill leaves the canvas cleared.
    const uint8_t pixel[4] = {fill.alpha > 0 ? byte(fill.red) : uint8_t(0),
                              fill.alpha > 0 ? byte(fill.green) : uint8_t(0),
                              fill.alpha > 0 ? byte(fill.blue) : uint8_t(0), byte(fill.alpha)};
    for (uint64_t i = 0; i < canvas->width() * canvas->height(); ++i) {
        std::memcpy(canvas->bitmapData() + i * 4, pixel, 4);
    }
    // The canvas has four samples per pixel, for which the table has a row for each output format
    // it lists.
    return imageFromBitmap(*canvas, pixelFormat);
}

} // namespace pellix
