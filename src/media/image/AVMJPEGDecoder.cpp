#include "media/image/AVMJPEGDecoder.h"

#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

namespace pellix {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated;
};

[[noreturn]] void onError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings are not printed; running out of data marks the picture as truncated.
void onMessage(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
        reinterpret_cast<ErrorManager*>(info->err)->truncated = true;
    }
}

struct Decoding {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    // Either an RGB bitmap or, when argb is set, an opaque 32-bit ARGB image written row by row.
    bool argb = false;
    std::optional<AVMBitmapImageRep> rep;
    std::shared_ptr<AVMImage> image;
};

// Makes the picture the rows go to, once the size is known; false when it cannot be held.
bool makeTarget(Decoding& d)
{
    const uint64_t width = d.info.output_width, height = d.info.output_height;
    if (!d.argb) {
        d.rep = AVMBitmapImageRep::makeForOverwrite(width, height, 8, 3);
        return d.rep.has_value();
    }
    if (!AVMBitmapImageRep::canHold(width, height)) {
        return false;
    }
    d.image = AVMImage::imageWithWidth(width, height, kAVMFourCC_32ARGB);
    return d.image && d.image->pixelBuffer();
}

JSAMPROW targetRow(Decoding& d, uint64_t y)
{
    if (!d.argb) {
        return d.rep->row(y);
    }
    const auto& buffer = d.image->pixelBuffer();
    return static_cast<uint8_t*>(buffer->baseAddress()) + y * buffer->bytesPerRow();
}

// Kept apart from decode so that no C++ object lives in the frame that longjmp unwinds.
bool run(Decoding& d, const uint8_t* data, size_t size)
{
    if (setjmp(d.errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    // The library writes ARGB itself, alpha opaque, in the byte order of the 32-bit ARGB format.
    d.info.out_color_space = d.argb ? JCS_EXT_ARGB : JCS_RGB;
    d.info.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&d.info);
    if (!makeTarget(d)) {
        return false;
    }
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height && !d.errors.truncated) {
        JSAMPROW row = targetRow(d, d.info.output_scanline);
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) {
            return false;
        }
    }
    if (d.errors.truncated) {
        return false;
    }
    jpeg_finish_decompress(&d.info);
    return !d.errors.truncated;
}

// The whole decoding; null when the data is damaged, truncated or too large.
std::unique_ptr<Decoding> decoded(const uint8_t* data, size_t size, bool argb)
{
    auto d = std::make_unique<Decoding>();
    d->argb = argb;
    d->info.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = onError;
    d->errors.pub.emit_message = onMessage;
    const bool done = run(*d, data, size);
    jpeg_destroy_decompress(&d->info);
    return done ? std::move(d) : nullptr;
}

} // namespace

std::optional<AVMBitmapImageRep> AVMJPEGDecoder::decode(const uint8_t* data, size_t size)
{
    const auto d = decoded(data, size, false);
    return d ? std::move(d->rep) : std::nullopt;
}

std::shared_ptr<AVMImage> AVMJPEGDecoder::decodeARGB(const uint8_t* data, size_t size)
{
    const auto d = decoded(data, size, true);
    return d ? d->image : nullptr;
}

} // namespace pellix
