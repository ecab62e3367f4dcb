/*
 * Decodes a PNG through libpng, which pulls its bytes from memory by way of readFromMemory. decode
 * creates and destroys the libpng structures, while run makes the calls that may fail. An error
 * jumps back to the setjmp in run, which returns false, so the cleanup in decode still happens.
 */
#include "media/image/AVMPNGDecoder.h"

#include <png.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace pellix {
namespace {

struct PNGSource {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
    // offset never passes size, so the subtraction cannot wrap; png_error does not return.
    if (length > source->size - source->offset) {
        png_error(png, "truncated");
    }
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

// Errors end the decoding without a message; warnings are dropped.
[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Held by decode, outside the frame the jump returns to, so rep and rows are still destroyed
// normally after an error.
struct PNGDecoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PNGSource source{};
    std::optional<AVMBitmapImageRep> rep;
    std::vector<png_bytep> rows;
};

bool run(PNGDecoding& d)
{
    if (setjmp(png_jmpbuf(d.png))) {
        return false;
    }
    png_set_read_fn(d.png, &d.source, readFromMemory);
    png_read_info(d.png, d.info);
    // Palette, low-bit grey and transparency data are expanded, so rows arrive as RGB or RGBA of 8
    // or 16 bits.
    png_set_expand(d.png);
    png_set_gray_to_rgb(d.png);
    // PNG stores 16-bit samples high byte first.
    if (png_get_bit_depth(d.png, d.info) == 16 && std::endian::native == std::endian::little) {
        png_set_swap(d.png);
    }
    png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    const uint32_t depth = png_get_bit_depth(d.png, d.info);
    const uint32_t channels = png_get_channels(d.png, d.info);
    d.rep = AVMBitmapImageRep::make(png_get_image_width(d.png, d.info), png_get_image_height(d.png, d.info),
                                    depth, channels);
    // libpng writes straight into the bitmap's rows, so both must agree on the row length.
    if (!d.rep || png_get_rowbytes(d.png, d.info) != d.rep->bytesPerRow()) {
        return false;
    }
    d.rows.resize(size_t(d.rep->height()));
    for (uint64_t y = 0; y < d.rep->height(); ++y) {
        d.rows[size_t(y)] = d.rep->row(y);
    }
    png_read_image(d.png, d.rows.data());
    // Reads on to the end chunk, so a file cut off after its pixels fails too.
    png_read_end(d.png, nullptr);
    return true;
}

} // namespace

std::optional<AVMBitmapImageRep> AVMPNGDecoder::decode(const uint8_t* data, size_t size)
{
    auto d = std::make_unique<PNGDecoding>();
    d->source = {data, size, 0};
    d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    d->info = d->png ? png_create_info_struct(d->png) : nullptr;
    bool decoded = false;
    if (d->info) {
        png_set_user_limits(d->png, uint32_t(AVMBitmapImageRep::kMaxSide),
                            uint32_t(AVMBitmapImageRep::kMaxSide));
        decoded = run(*d);
    }
    png_destroy_read_struct(d->png ? &d->png : nullptr, d->info ? &d->info : nullptr, nullptr);
    if (!decoded) {
        return std::nullopt;
    }
    return std::move(d->rep);
}

} // namespace pellix
