#include "media/image/AVMJPEGDecoder.h"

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
    std::optional<AVMBitmapImageRep> rep;
};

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
    d.info.out_color_space = JCS_RGB;
    d.info.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&d.info);
    d.rep = AVMBitmapImageRep::make(d.info.output_width, d.info.output_height, 8, 3);
    if (!d.rep) {
        return false;
    }
    jpeg_start_decompress(&d.info);
    while (d.info.output_scanline < d.info.output_height && !d.errors.truncated) {
        JSAMPROW row = d.rep->row(d.info.output_scanline);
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

} // namespace

std::optional<AVMBitmapImageRep> AVMJPEGDecoder::decode(const uint8_t* data, size_t size)
{
    auto d = std::make_unique<Decoding>();
    d->info.err = jpeg_std_error(&d->errors.pub);
    d->errors.pub.error_exit = onError;
    d->errors.pub.emit_message = onMessage;
    const bool decoded = run(*d, data, size);
    jpeg_destroy_decompress(&d->info);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(d->rep);
}

} // namespace pellix
