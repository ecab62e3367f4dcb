// The PNG bridge of AVMImage: a TIFF picture read from memory (libtiff) and written out as
// 8-bit RGBA PNG (libpng's simplified writer). Hostile headers fail cleanly: sizes are capped
// and library messages are collected instead of printed.
#include "media/image/AVMImage.h"

#include "base/Log.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace pellix {

namespace {

// Exactly 2^28 pixels still pass, for example 65536x4096. At four bytes each the decoded raster
// then takes 1 GiB, and its RGBA copy as much again.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(1) << 30;

// Borrows the bytes, so the vector must outlive the open TIFF. The position may lie past the end
// after a seek.
struct MemoryReader {
    const std::vector<uint8_t>& data;
    toff_t position = 0;
    std::string firstError;
};

tmsize_t readBytes(thandle_t handle, void* out, tmsize_t count)
{
    auto* reader = static_cast<MemoryReader*>(handle);
    const toff_t size = reader->data.size();
    // Testing the position first keeps the subtraction below from wrapping after a seek beyond the
    // end. Zero tells libtiff that nothing was read.
    if (count <= 0 || reader->position >= size)
        return 0;
    const auto n = static_cast<tmsize_t>(std::min<toff_t>(toff_t(count), size - reader->position));
    std::memcpy(out, reader->data.data() + reader->position, size_t(n));
    reader->position += toff_t(n);
    return n;
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t seekTo(thandle_t handle, toff_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(handle);
    const toff_t base = whence == SEEK_CUR ? reader->position : whence == SEEK_END ? reader->data.size() : 0;
    // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back:
    // position 100 with offset -20 gives 80.
    reader->position = base + offset;
    return reader->position;
}

int closeNothing(thandle_t)
{
    return 0;
}

toff_t sizeOf(thandle_t handle)
{
    return static_cast<MemoryReader*>(handle)->data.size();
}

// Zero means that no mapping was made, so libtiff reads through readBytes instead.
int mapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void unmapNothing(thandle_t, void*, toff_t) {}

int collectError(TIFF*, void* userData, const char* module, const char* format, va_list arguments)
{
    auto* reader = static_cast<MemoryReader*>(userData);
    // The first message is kept because later ones tend to follow from it. Text beyond 255
    // characters is cut off.
    if (reader->firstError.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, arguments);
        reader->firstError = std::string(module ? module : "TIFF") + ": " + text;
    }
    // A nonzero result tells libtiff the message is dealt with, so its process-wide handler is not
    // called as well.
    return 1;
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

TIFF* openTIFF(MemoryReader& reader)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, collectError, &reader);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ignoreWarning, &reader);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    TIFF* tiff = TIFFClientOpenExt("memory", "rm", &reader, readBytes, refuseWrite, seekTo, closeNothing,
                                   sizeOf, mapNothing, unmapNothing, options);
    // The settings are already copied into the handle. The reader is not: it serves as file and
    // error sink until TIFFClose.
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Top-left-first 8-bit RGBA rows of the first directory, or empty.
std::vector<uint8_t> readRGBA(MemoryReader& reader, uint32_t& width, uint32_t& height)
{
    TIFF* tiff = openTIFF(reader);
    if (!tiff)
        return {};
    std::vector<uint8_t> rgba;
    // TIFFGetField leaves its output alone when a tag is missing, so the zeros let the size check
    // catch that.
    width = height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // Widened before multiplying: 65536x65536 would come to 0 in 32 bits and pass the cap.
    if (width > 0 && height > 0 && uint64_t(width) * height <= kMaxPixels) {
        std::vector<uint32_t> raster(size_t(width) * height);
        // The final 0 lets libtiff carry on after decoding errors, so a partly damaged file can
        // still give a picture.
        if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0) == 1) {
            rgba.reserve(raster.size() * 4);
            for (uint32_t pixel : raster) {
                rgba.insert(rgba.end(), {uint8_t(TIFFGetR(pixel)), uint8_t(TIFFGetG(pixel)),
                                         uint8_t(TIFFGetB(pixel)), uint8_t(TIFFGetA(pixel))});
            }
        }
    } else if (reader.firstError.empty()) {
        reader.firstError = "unusable size " + std::to_string(width) + "x" + std::to_string(height);
    }
    TIFFClose(tiff);
    return rgba;
}

std::optional<std::vector<uint8_t>> encodePNG(const std::vector<uint8_t>& rgba, uint32_t width,
                                              uint32_t height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // The step counts components, which are single bytes here. The pixel cap keeps width * 4 at or
    // below 2^30, within a signed 32-bit value.
    const auto stride = png_int_32(width * 4);
    // Without a buffer this call only finds the size; the second one writes the bytes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), stride, nullptr)) {
        logf("AVMImage: PNG encoding failed: {}", image.message);
        return std::nullopt;
    }
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), stride, nullptr)) {
        logf("AVMImage: PNG encoding failed: {}", image.message);
        return std::nullopt;
    }
    png.resize(size);
    return png;
}

} // namespace

std::optional<std::vector<uint8_t>> AVMImage::pngDataFromTiffData(const std::vector<uint8_t>& tiffData)
{
    MemoryReader reader{tiffData, 0, {}};
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<uint8_t> rgba = readRGBA(reader, width, height);
    // Empty stands for a failed open, an unusable size or a failed decode; a decoded picture has
    // at least four bytes.
    if (rgba.empty()) {
        logf("AVMImage: no picture in {} bytes of TIFF data ({})", tiffData.size(),
             reader.firstError.empty() ? "unreadable" : reader.firstError);
        return std::nullopt;
    }
    return encodePNG(rgba, width, height);
}

} // namespace pellix
