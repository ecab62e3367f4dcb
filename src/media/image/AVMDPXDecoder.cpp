/*
 * Decodes DPX pictures with 8, 10, 12 or 16 bits a component. Both entry points first go through
 * readableLayout, which parses the header and proves that the line data lies inside the input; the
 * line readers rely on that and check nothing themselves. decode builds an RGB or RGBA bitmap,
 * widening 10 and 12-bit samples to 16, while decodeARGB takes a shorter path for 10-bit RGB and
 * writes 8-bit ARGB directly into an image.
 */
#include "media/image/AVMDPXDecoder.h"

#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"

#include <cstring>

namespace pellix {
namespace {

constexpr size_t kHeaderBytes = 820;
constexpr uint8_t kDescriptorRGB = 50;
constexpr uint8_t kDescriptorRGBA = 51;

// The header fields a picture needs, read in the file's byte order.
struct Header {
    bool bigEndian = true;
    uint32_t dataOffset = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t descriptor = 0;
    uint8_t bits = 0;
    uint16_t packing = 0;
    uint16_t encoding = 0;
};

class Reader {
public:
    // Holds a bare pointer and does no bounds checks, so the data must outlive the reader and the
    // caller must have checked each offset.
    Reader(const uint8_t* data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}
    uint16_t u16(size_t at) const
    {
        const uint8_t* p = data_ + at;
        return bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t u32(size_t at) const
    {
        const uint8_t* p = data_ + at;
        return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                          : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }

private:
    const uint8_t* data_;
    bool bigEndian_;
};

Header readHeader(const uint8_t* data)
{
    Header h;
    // The signature bytes appear in reverse in little-endian files, so this comparison sets the
    // byte order for every multi-byte field that follows. Anything other than SDPX is read as
    // little-endian, even an unknown signature.
    h.bigEndian = std::memcmp(data, "SDPX", 4) == 0;
    const Reader r(data, h.bigEndian);
    h.dataOffset = r.u32(4);
    h.width = r.u32(772);
    h.height = r.u32(776);
    h.descriptor = data[800];
    h.bits = data[803];
    h.packing = r.u16(804);
    h.encoding = r.u16(806);
    return h;
}

// Bytes of one line, or 0 for a layout that is not read here.
uint64_t lineBytes(const Header& h, uint32_t samples)
{
    const uint64_t components = uint64_t(h.width) * samples;
    switch (h.bits) {
    case 8:
        return components;
    case 10:
        // Three components share a 32-bit word and the last word of a line may be partly filled. A
        // line of 5 RGBA pixels has 20 components, so (20 + 2) / 3 = 7 words, or 28 bytes.
        return (h.packing == 1 || h.packing == 2) ? (components + 2) / 3 * 4 : 0;
    case 12:
        // Each 12-bit component takes a 16-bit word of its own. Packing 1 keeps it in the high
        // bits and packing 2 in the low bits, as component() reads them.
        return (h.packing == 1 || h.packing == 2) ? components * 2 : 0;
    case 16:
        return components * 2;
    default:
        return 0;
    }
}

// Component n of a line, widened to 16 bits.
uint16_t component(const Reader& r, const uint8_t* line, const Header& h, uint64_t n, size_t lineOffset)
{
    switch (h.bits) {
    case 8:
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 0 stays 0.
        return uint16_t(line[n] * 257U);
    case 10: {
        const uint32_t word = r.u32(lineOffset + n / 3 * 4);
        // Packing 1 leaves two unused bits at the bottom of the word, giving shifts of 22, 12 and
        // 2; packing 2 leaves them at the top, giving 20, 10 and 0.
        const uint32_t shift = (h.packing == 1 ? 22 : 20) - 10 * uint32_t(n % 3);
        const uint32_t v = (word >> shift) & 0x3FF;
        // Repeating the top bits in the freed low bits spreads the range fully: 1023 becomes
        // 65535, where a plain shift would stop at 65472. For 512 the result is 32800.
        return uint16_t(v << 6 | v >> 4);
    }
    case 12: {
        const uint32_t word = r.u16(lineOffset + n * 2);
        const uint32_t v = h.packing == 1 ? word >> 4 : word & 0xFFF;
        return uint16_t(v << 4 | v >> 8);
    }
    default:
        return r.u16(lineOffset + n * 2);
    }
}

// The common case: one 32-bit word a pixel.
void unpackTenBitRGBLine(const Reader& r, size_t lineOffset, const Header& h, uint16_t* out)
{
    // Shifting out the two low padding bits of packing 1 lets both packings share the component
    // shifts 20, 10 and 0. In packing 2 the unused top bits fall to the mask.
    const uint32_t low = h.packing == 1 ? 2 : 0;
    for (uint64_t x = 0; x < h.width; ++x, out += 3) {
        const uint32_t word = r.u32(lineOffset + x * 4) >> low;
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t v = (word >> (20 - 10 * c)) & 0x3FF;
            out[c] = uint16_t(v << 6 | v >> 4);
        }
    }
}

// The common case straight to 8-bit ARGB: v >> 2 is what narrowing the widened sample gives.
void tenBitRGBLineToARGB(const Reader& r, size_t lineOffset, const Header& h, uint8_t* out)
{
    const uint32_t low = h.packing == 1 ? 2 : 0;
    for (uint64_t x = 0; x < h.width; ++x, out += 4) {
        const uint32_t word = r.u32(lineOffset + x * 4) >> low;
        out[0] = 255;
        // The shifts keep the upper 8 bits of each 10-bit component, and the cast drops everything
        // above them. A component of 1023 gives 255 and one of 512 gives 128.
        out[1] = uint8_t(word >> 22), out[2] = uint8_t(word >> 12), out[3] = uint8_t(word >> 2);
    }
}

// A readable picture's header, its samples a pixel and bytes a line.
struct DPXLayout {
    Header h;
    uint32_t samples = 0;
    uint64_t stride = 0;
};

std::optional<DPXLayout> readableLayout(const uint8_t* data, size_t size)
{
    // readHeader uses fixed offsets without checks, so the whole header must be present before it
    // is called.
    if (!data || size < kHeaderBytes) {
        return std::nullopt;
    }
    DPXLayout l{readHeader(data)};
    const Header& h = l.h;
    // Limiting the sides first keeps stride * height well inside 64 bits in the test below.
    if (h.width > AVMBitmapImageRep::kMaxSide || h.height > AVMBitmapImageRep::kMaxSide) {
        return std::nullopt;
    }
    // Any other descriptor gives 0 samples and so stride 0, which the next test refuses together
    // with unsupported depths and packings.
    l.samples = h.descriptor == kDescriptorRGB ? 3 : h.descriptor == kDescriptorRGBA ? 4 : 0;
    l.stride = l.samples ? lineBytes(h, l.samples) : 0;
    // The offset is compared with the size before the subtraction, which would otherwise wrap
    // around and let truncated data pass.
    if (l.stride == 0 || h.encoding != 0 || h.width == 0 || h.height == 0 || h.dataOffset > size ||
        l.stride * h.height > size - h.dataOffset) {
        return std::nullopt;
    }
    return l;
}

} // namespace

std::shared_ptr<AVMImage> AVMDPXDecoder::decodeARGB(const uint8_t* data, size_t size)
{
    const auto l = readableLayout(data, size);
    // canHold applies the pixel limit that decode gets through makeForOverwrite, so both paths
    // refuse the same oversized pictures.
    if (!l || l->h.bits != 10 || l->samples != 3 || !AVMBitmapImageRep::canHold(l->h.width, l->h.height)) {
        return nullptr;
    }
    auto image = AVMImage::imageWithWidth(l->h.width, l->h.height, kAVMFourCC_32ARGB);
    if (!image || !image->pixelBuffer()) {
        return nullptr;
    }
    const auto& buffer = image->pixelBuffer();
    const Reader r(data, l->h.bigEndian);
    for (uint64_t y = 0; y < l->h.height; ++y) {
        // Output rows step by the buffer's own row size, which need not equal width * 4.
        auto* out = static_cast<uint8_t*>(buffer->baseAddress()) + y * buffer->bytesPerRow();
        tenBitRGBLineToARGB(r, size_t(l->h.dataOffset + y * l->stride), l->h, out);
    }
    return image;
}

std::optional<AVMBitmapImageRep> AVMDPXDecoder::decode(const uint8_t* data, size_t size)
{
    const auto l = readableLayout(data, size);
    if (!l) {
        return std::nullopt;
    }
    const Header& h = l->h;
    const uint32_t samples = l->samples;
    // Depths above 8 bits all share 16-bit storage, so 10 and 12-bit files give the same kind of
    // bitmap as 16-bit ones.
    auto rep = AVMBitmapImageRep::makeForOverwrite(h.width, h.height, h.bits == 8 ? 8 : 16, samples);
    if (!rep) {
        return std::nullopt;
    }
    const Reader r(data, h.bigEndian);
    for (uint64_t y = 0; y < h.height; ++y) {
        const size_t lineOffset = size_t(h.dataOffset + y * l->stride);
        const uint8_t* line = data + lineOffset;
        uint8_t* out = rep->row(y);
        if (h.bits == 10 && samples == 3) {
            unpackTenBitRGBLine(r, lineOffset, h, reinterpret_cast<uint16_t*>(out));
            continue;
        }
        for (uint64_t n = 0; n < uint64_t(h.width) * samples; ++n) {
            if (h.bits == 8) {
                out[n] = line[n];
            } else {
                const uint16_t v = component(r, line, h, n, lineOffset);
                // Stores the value in the machine's byte order whatever the file's order was,
                // because the reader has already swapped it.
                std::memcpy(out + n * 2, &v, 2);
            }
        }
    }
    return rep;
}

} // namespace pellix
