/*
 * Turns a frame's pixels into packed 8-bit RGB and hands them on as TIFF or PNG bytes.
 * bitmapImageRepWithImage checks the buffer, converts it row by row and applies the picture's
 * quarter turns; TIFFRepresentation encodes that result, and pngDataWithImage chains both with the
 * PNG bridge. libtiff writes into a MemoryFile on the stack through the callbacks below, so no
 * disk file is involved. A step that fails returns nothing, and the later steps are skipped.
 */
#include "media/image/AVMImageBitmap.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"
#include "media/pixels/PictureTurn.h"
#include "media/pixels/VideoColorMatrix.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

namespace pellix {

namespace {

// Also bounds the RGB storage: 268,435,456 pixels at three bytes each come to 805,306,368 bytes,
// below the 4 GiB a classic TIFF can address.
constexpr size_t kMaxPixels = size_t(1) << 28;

// A growing in-memory file for libtiff's client interface.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    // May lie past the end after a seek: a read there gives 0 bytes, and a write fills the gap
    // with zeros.
    toff_t position = 0;
};

tmsize_t readBytes(thandle_t handle, void* out, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->position >= file->bytes.size())
        return 0;
    const auto n =
            static_cast<tmsize_t>(std::min<toff_t>(toff_t(count), file->bytes.size() - file->position));
    std::memcpy(out, file->bytes.data() + file->position, size_t(n));
    file->position += toff_t(n);
    return n;
}

// Overwrites in place and grows only past the end, since libtiff seeks back to patch offsets it
// wrote earlier. At position 8 of a 10-byte file, 4 bytes replace two and extend the file to 12.
tmsize_t writeBytes(thandle_t handle, void* data, tmsize_t count)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0)
        return 0;
    const toff_t end = file->position + toff_t(count);
    if (end > file->bytes.size())
        file->bytes.resize(size_t(end));
    std::memcpy(file->bytes.data() + file->position, data, size_t(count));
    file->position = end;
    return count;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->bytes.size() : 0;
    // toff_t is unsigned, so a backward offset arrives wrapped and the addition wraps it back:
    // position 100 with -4 gives 96.
    file->position = base + offset;
    return file->position;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// Returning 0 tells libtiff that the file cannot be mapped, so it uses the read callback.
int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

} // namespace

std::optional<AVMImageBitmap> AVMImageBitmap::bitmapImageRepWithImage(const AVMImage& image)
{
    const PixelBufferRef& buffer = image.pixelBuffer();
    if (!buffer || !buffer->baseAddress()) {
        logf("bitmap: the frame has no pixels");
        return std::nullopt;
    }
    const uint32_t format = buffer->pixelFormatType();
    const size_t width = buffer->width();
    const size_t height = buffer->height();
    const size_t stride = buffer->bytesPerRow();
    const bool yuv = format == kAVMFourCC_2vuy;
    const bool argb = format == kAVMFourCC_32ARGB;
    const bool bgra = format == kAVMFourCC_BGRA;
    const bool rgb24 = format == kAVMFourCC_24RGB;
    const bool bgr24 = format == kAVMFourCC_24BG;
    if (!yuv && !argb && !bgra && !rgb24 && !bgr24) {
        logf("bitmap: frames of format {:#x} cannot be saved", format);
        return std::nullopt;
    }
    const size_t pixelBytes = rgb24 || bgr24 ? 3 : 4;
    // A '2vuy' row is stored in whole pairs of 4 bytes, so an odd width rounds up: 5 pixels need 3
    // pairs, 12 bytes.
    const size_t rowBytes = yuv ? (width + 1) / 2 * 4 : width * pixelBytes;
    if (width == 0 || height == 0 || width * height > kMaxPixels || stride < rowBytes ||
        buffer->heightOfPlane(0) < height) {
        logf("bitmap: the frame's planes do not hold a {}x{} picture", width, height);
        return std::nullopt;
    }
    AVMImageBitmap bitmap(width, height);
    const VideoColorMatrix matrix = videoColorMatrixForPicture(*buffer);
    const auto* base = static_cast<const uint8_t*>(buffer->baseAddress());
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = base + y * stride;
        uint8_t* out = bitmap.rgb_.data() + y * width * 3;
        for (size_t x = 0; x < width; ++x, out += 3) {
            if (yuv) {
                // Two neighbours share Cb and Cr: x = 5 reads the pair at byte 8 and takes Y1 from
                // it.
                const uint8_t* pair = row + x / 2 * 4; // Cb Y0 Cr Y1
                const auto rgb = matrix.rgbForYCbCr(pair[x % 2 == 0 ? 1 : 3], pair[0], pair[2]);
                std::copy(rgb.begin(), rgb.end(), out);
            } else {
                // Offsets of red, green and blue in the pixel.
                const uint8_t* pixel = row + x * pixelBytes;
                // ARGB gives 1, 2, 3, 24-bit RGB 0, 1, 2, and both BGR orders 2, 1, 0; alpha is
                // dropped.
                const int red = argb ? 1 : rgb24 ? 0 : 2;
                const int blue = argb ? 3 : rgb24 ? 2 : 0;
                out[0] = pixel[red];
                out[1] = pixel[argb ? 2 : 1];
                out[2] = pixel[blue];
            }
        }
    }
    const int turns = quarterTurnsOfPicture(*buffer);
    return turns == 0 ? bitmap : bitmap.turned(turns);
}

AVMImageBitmap AVMImageBitmap::turned(int quarterTurns) const
{
    const bool sideways = quarterTurns % 2 == 1;
    // One or three turns swap the sides, so a 4x2 bitmap becomes 2x4 and target rows must step by
    // result.width_.
    AVMImageBitmap result(sideways ? height_ : width_, sideways ? width_ : height_);
    for (size_t y = 0; y < height_; ++y) {
        for (size_t x = 0; x < width_; ++x) {
            const TurnedPosition to = turnedPosition(x, y, width_, height_, quarterTurns);
            std::copy_n(rgb_.data() + (y * width_ + x) * 3, 3,
                        result.rgb_.data() + (to.y * result.width_ + to.x) * 3);
        }
    }
    return result;
}

std::optional<std::vector<uint8_t>> AVMImageBitmap::TIFFRepresentation() const
{
    MemoryFile file;
    TIFF* tiff = TIFFClientOpen("memory", "w", &file, readBytes, writeBytes, seekTo, closeNothing, sizeOf,
                                mapNothing, unmapNothing);
    if (!tiff) {
        logf("bitmap: no TIFF encoder");
        return std::nullopt;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width_));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height_));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    // One strip holds all rows, which lets a single write of strip 0 store the whole picture.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(height_));
    const auto bytes = static_cast<tmsize_t>(rgb_.size());
    const bool written = TIFFWriteEncodedStrip(tiff, 0, const_cast<uint8_t*>(rgb_.data()), bytes) == bytes;
    // Closing writes the directory into file, so it must come before the bytes are taken; it also
    // frees the handle when the strip failed.
    TIFFClose(tiff);
    if (!written) {
        logf("bitmap: the TIFF encoder failed");
        return std::nullopt;
    }
    return std::move(file.bytes);
}

std::optional<std::vector<uint8_t>> AVMImageBitmap::pngDataWithImage(const std::shared_ptr<AVMImage>& image)
{
    const auto bitmap = image ? bitmapImageRepWithImage(*image) : std::nullopt;
    const auto tiff = bitmap ? bitmap->TIFFRepresentation() : std::nullopt;
    return tiff ? AVMImage::pngDataFromTiffData(*tiff) : std::nullopt;
}

} // namespace pellix
