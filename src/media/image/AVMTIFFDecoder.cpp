/*
 * Decodes a TIFF held in memory by giving libtiff a set of file callbacks over a TIFFSource.
 * decode opens it, checks the size and picks one of two paths: plain RGB or RGBA strips keep their
 * 8 or 16 bits, and other layouts go through libtiff's own conversion to 8-bit RGBA. The smart
 * pointers close the file and free the options on each return.
 */
#include "media/image/AVMTIFFDecoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace pellix {
namespace {

struct TIFFSource {
    const uint8_t* data;
    size_t size;
    toff_t offset;
};

// Copies what is left when less than length remains, and returns 0 once the offset is at or past
// the end, which seekProc allows.
tsize_t readProc(thandle_t handle, tdata_t out, tsize_t length)
{
    auto* s = static_cast<TIFFSource*>(handle);
    if (length <= 0 || s->offset >= s->size) {
        return 0;
    }
    const auto count = std::min<size_t>(size_t(length), s->size - size_t(s->offset));
    std::memcpy(out, s->data + s->offset, count);
    s->offset += count;
    return tsize_t(count);
}

tsize_t writeProc(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* s = static_cast<TIFFSource*>(handle);
    const toff_t base = whence == SEEK_CUR ? s->offset : whence == SEEK_END ? toff_t(s->size) : 0;
    // toff_t is unsigned, so a negative step wraps round and still lands right: offset 10 plus -4
    // gives 6.
    s->offset = base + offset;
    return s->offset;
}

// The bytes belong to decode's caller, so there is nothing to release.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t handle)
{
    return static_cast<TIFFSource*>(handle)->size;
}

// Returning 0 says mapping is not available, so libtiff reads through readProc.
int mapProc(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void unmapProc(thandle_t, tdata_t, toff_t) {}

// Returning 1 marks the message as handled, which keeps it from libtiff's global handlers.
int quiet(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TIFFCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Contiguous RGB(A) strips of 8 or 16 bits, read scanline by scanline at their own depth.
std::optional<AVMBitmapImageRep> readScanlines(TIFF* tiff, uint32_t width, uint32_t height, uint16_t bits,
                                               uint16_t samples)
{
    auto rep = AVMBitmapImageRep::make(width, height, bits, samples);
    // TIFFReadScanline fills the row directly, so the lengths must match first: 100 pixels of
    // 16-bit RGB need 600 bytes in both.
    if (!rep || uint64_t(TIFFScanlineSize64(tiff)) != rep->bytesPerRow()) {
        return std::nullopt;
    }
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tiff, rep->row(y), y, 0) < 0) {
            return std::nullopt;
        }
    }
    return rep;
}

// Any other layout libtiff understands, as 8-bit RGBA.
std::optional<AVMBitmapImageRep> readRGBA(TIFF* tiff, uint32_t width, uint32_t height)
{
    auto rep = AVMBitmapImageRep::make(width, height, 8, 4);
    if (!rep) {
        return std::nullopt;
    }
    // libtiff's packed pixels are written into the bitmap's own memory, one 32-bit word for each
    // 4-byte pixel.
    auto* raster = reinterpret_cast<uint32_t*>(rep->bitmapData());
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 0)) {
        return std::nullopt;
    }
    for (uint64_t i = 0; i < uint64_t(width) * height; ++i) {
        // The word is copied out before its four bytes are overwritten, so the reordering to R, G,
        // B, A works in place on either byte order.
        const uint32_t p = raster[i];
        uint8_t* out = rep->bitmapData() + i * 4;
        out[0] = uint8_t(TIFFGetR(p)), out[1] = uint8_t(TIFFGetG(p)), out[2] = uint8_t(TIFFGetB(p));
        out[3] = uint8_t(TIFFGetA(p));
    }
    return rep;
}

} // namespace

std::optional<AVMBitmapImageRep> AVMTIFFDecoder::decode(const uint8_t* data, size_t size)
{
    TIFFSource source{data, size, 0};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        return std::nullopt;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    // Caps a single libtiff allocation at 1 GiB, whatever sizes the file claims.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(1) << 30);
    // Declared after source and options, so the TIFF is closed before either goes away.
    std::unique_ptr<TIFF, TIFFCloser> tiff(TIFFClientOpenExt("memory", "rm", &source, readProc, writeProc,
                                                             seekProc, closeProc, sizeProc, mapProc,
                                                             unmapProc, options.get()));
    if (!tiff) {
        return std::nullopt;
    }
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
    // A missing size tag leaves 0, which the check below turns down. The Defaulted calls supply
    // the standard value for an absent tag, such as 1 bit a sample.
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    // The product is taken in 64 bits, since two 32-bit sides could overflow.
    if (width == 0 || height == 0 || width > AVMBitmapImageRep::kMaxSide ||
        height > AVMBitmapImageRep::kMaxSide || uint64_t(width) * height > AVMBitmapImageRep::kMaxPixels) {
        return std::nullopt;
    }
    // A 16-bit grey picture fails this test and so comes out as 8-bit RGBA.
    const bool plainRGB = photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG &&
                          !TIFFIsTiled(tiff.get()) && (samples == 3 || samples == 4) &&
                          (bits == 8 || bits == 16);
    return plainRGB ? readScanlines(tiff.get(), width, height, bits, samples)
                    : readRGBA(tiff.get(), width, height);
}

} // namespace pellix
