// RGB to Y'CbCr conversions: 4:2:2 encoders that pair pixels in reading order, and per-pixel
// 4:4:4 16-bit encoders.
#include "media/pixels/AVMColorArithmetic.h"
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPlaneCheck.h"
#include "media/pixels/AVMSIMDRows.h"

namespace pellix {
namespace {

// The pixel layouts that fetch can read. A new one needs a case in shapeOf, which sets the row
// size that is checked, and one in fetch, which reads the bytes; the two must agree, or fetch
// reads beyond the checked row.
enum class Source { RGB24, BGRA32, ARGB32, RGBA32, L555, GBRP10, RGB16Planar, RGB48 };

struct SourceShape {
    int planes;
    int bytesPerPixel;
};

SourceShape shapeOf(Source s)
{
    switch (s) {
    case Source::RGB24:
        return {1, 3};
    case Source::BGRA32:
    case Source::ARGB32:
    case Source::RGBA32:
        return {1, 4};
    case Source::L555:
        return {1, 2};
    case Source::GBRP10:
    case Source::RGB16Planar:
        return {3, 2};
    case Source::RGB48:
        return {1, 6};
    }
    return {1, 4};
}

// One pixel in the range of its source: 0..255 for the 8-bit, 555 and 10-bit layouts, 0..65535 for
// RGB16Planar and RGB48. Sources without alpha get the full value of that range. The encoding
// chosen later must fit the range, because nothing here records it.
struct Pixel {
    int32_t r, g, b, a;
};

Pixel fetch(Source s, const uint8_t* const rows[3], int64_t x)
{
    switch (s) {
    case Source::RGB24: {
        const uint8_t* p = rows[0] + 3 * x;
        return {p[0], p[1], p[2], 255};
    }
    case Source::BGRA32: {
        const uint8_t* p = rows[0] + 4 * x;
        return {p[2], p[1], p[0], p[3]};
    }
    case Source::ARGB32: {
        const uint8_t* p = rows[0] + 4 * x;
        return {p[1], p[2], p[3], p[0]};
    }
    case Source::RGBA32: {
        const uint8_t* p = rows[0] + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }
    case Source::L555: {
        const uint32_t w = AVMLoad16(rows[0] + 2 * x);
        return {int32_t(((w >> 10) & 31) << 3), int32_t(((w >> 5) & 31) << 3), int32_t((w & 31) << 3), 255};
    }
    case Source::GBRP10:
        // The planes come in the order G, B, R, so red is in rows[2]. The 10-bit samples lose
        // their two low bits: 1023 becomes 255.
        return {int32_t(AVMLoad10(rows[2] + 2 * x) >> 2), int32_t(AVMLoad10(rows[0] + 2 * x) >> 2),
                int32_t(AVMLoad10(rows[1] + 2 * x) >> 2), 255};
    case Source::RGB16Planar:
        return {AVMLoad16(rows[0] + 2 * x), AVMLoad16(rows[1] + 2 * x), AVMLoad16(rows[2] + 2 * x), 0xFFFF};
    case Source::RGB48: {
        const uint8_t* p = rows[0] + 6 * x;
        return {AVMLoad16(p), AVMLoad16(p + 2), AVMLoad16(p + 4), 0xFFFF};
    }
    }
    return {0, 0, 0, 0};
}

enum class Encoding { Integer, IntegerHighBytes, Float, FloatUnpremultiplied };
enum class Chroma { FirstPixel, Averaged };

struct YCbCr {
    int32_t y, cb, cr;
};

YCbCr encode(Encoding enc, Pixel p)
{
    switch (enc) {
    case Encoding::IntegerHighBytes:
        // The integer encoders are fed 8-bit values, so 16-bit samples keep just their high byte:
        // 0xABCD becomes 0xAB. An 8-bit source sent this way would turn black. p is a copy, so the
        // caller's pixel is untouched.
        p.r >>= 8, p.g >>= 8, p.b >>= 8;
        [[fallthrough]];
    case Encoding::Integer:
        return {AVMEncodeY(p.r, p.g, p.b), AVMEncodeCb(p.r, p.g, p.b), AVMEncodeCr(p.r, p.g, p.b)};
    case Encoding::FloatUnpremultiplied:
        // Alpha 0 would mean a division by zero, so such a pixel is encoded with its colours as
        // they are.
        if (p.a != 0) {
            const float s = 255.0F / float(p.a);
            auto un = [s](int32_t c) {
                const float v = float(c) * s;
                // A colour of 64 at alpha 128 gives 64 * 255 / 128 = 127.5, cut to 127. A colour
                // above its alpha, such as 200 at 100, would give 510 and is held at 255.
                return v > 255.0F ? 255 : int32_t(v);
            };
            p.r = un(p.r), p.g = un(p.g), p.b = un(p.b);
        }
        [[fallthrough]];
    case Encoding::Float: {
        YCbCr o{};
        EightBitRGB_ToEightBitYUV_HQ(p.r, p.g, p.b, &o.y, &o.cb, &o.cr);
        return o;
    }
    }
    return {};
}

struct RunSpec {
    const char* name;
    Source source;
    Encoding encoding;
    Chroma chroma;
    bool sixteenBitOutput;
};

// Checks the source planes of a W x H picture and points rowsOut at them.
bool sourcePlanes(AVMPlaneCheck& c, Source s, const uint8_t* bases[3], uint64_t steps[3])
{
    const SourceShape shape = shapeOf(s);
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height());
    for (int p = 0; p < shape.planes; ++p) {
        // R, G and B are not subsampled, so each plane is checked at full width and height.
        // Entries from shape.planes on keep the null and zero that the callers set.
        steps[p] = c.inputStep(size_t(p), w * uint64_t(shape.bytesPerPixel));
        bases[p] = c.input(size_t(p), steps[p], w * uint64_t(shape.bytesPerPixel), h);
    }
    return c.valid();
}

void storeEntry(uint8_t* o, int32_t v, bool sixteen)
{
    if (sixteen) {
        // The byte is repeated in both halves of the word: 0x80 becomes 0x8080. The mask keeps a
        // value outside 0..255 from spilling into the upper byte; it wraps, as in the 8-bit
        // branch, and is not clamped.
        const uint32_t b = uint32_t(v) & 0xFF;
        AVMStore16(o, b | (b << 8));
    } else {
        *o = uint8_t(v);
    }
}

// Pixels are taken two at a time in reading order and written [Cb, Y0, Cr, Y1]. With an even
// width every row holds whole pairs and rows follow the destination row step; with an odd width a
// pair straddles two rows and the destination is one packed run. A lone last pixel is dropped.
bool encodeRun(AVMPixelConversionEssence* e, const RunSpec& run)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, run.name);
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height());
    const uint64_t unit = run.sixteenBitOutput ? 2 : 1;
    const bool evenWidth = w % 2 == 0;
    const uint64_t pairBytes = 4 * unit;
    // With an odd width there are no separate output rows to step over, so no step is asked for
    // and c.output gets a single row.
    const uint64_t step = evenWidth ? c.outputStep(0, 2 * unit * w) : 0;
    const uint8_t* bases[3] = {};
    uint64_t steps[3] = {};
    // The result is not tested here because c.valid() below covers the source planes and the
    // destination together.
    sourcePlanes(c, run.source, bases, steps);
    // In 8 bits, a width of 4 needs 8 bytes per row. A 3 x 3 picture has 9 pixels, so the division
    // leaves 4 pairs in 16 bytes and the ninth pixel is not stored.
    uint8_t* d = evenWidth ? c.output(0, step, (w / 2) * pairBytes, h)
                           : c.output(0, 0, (w * h / 2) * pairBytes, 1);
    if (!c.valid()) {
        return false;
    }
    uint8_t* cursor = d;
    YCbCr first{};
    // Kept outside the row loop so that a pixel can wait for the next row: at width 3 the second
    // pair is the last pixel of row 0 and the first of row 1. With an even width it is false at
    // the start of each row.
    bool haveFirst = false;
    for (uint64_t r = 0; r < h; ++r) {
        // Single-plane sources leave bases[1] and bases[2] null, and no offset may be added to a
        // null pointer. fetch reads just rows[0] for them.
        const uint8_t* rows[3] = {bases[0] + r * steps[0], bases[1] ? bases[1] + r * steps[1] : nullptr,
                                  bases[2] ? bases[2] + r * steps[2] : nullptr};
        if (evenWidth) {
            // Skips padding between rows. With an odd width the cursor must run on instead, since
            // a pair may still be open.
            cursor = d + r * step;
        }
        for (uint64_t x = 0; x < w; ++x) {
            const YCbCr v = encode(run.encoding, fetch(run.source, rows, int64_t(x)));
            if (!haveFirst) {
                first = v;
                haveFirst = true;
                continue;
            }
            const bool average = run.chroma == Chroma::Averaged;
            // The average rounds down: 100 and 103 give 101. Without averaging the second pixel
            // adds its luma alone and its chroma is dropped.
            storeEntry(cursor, average ? (first.cb + v.cb) >> 1 : first.cb, run.sixteenBitOutput);
            storeEntry(cursor + unit, first.y, run.sixteenBitOutput);
            storeEntry(cursor + 2 * unit, average ? (first.cr + v.cr) >> 1 : first.cr, run.sixteenBitOutput);
            storeEntry(cursor + 3 * unit, v.y, run.sixteenBitOutput);
            cursor += pairBytes;
            haveFirst = false;
        }
    }
    return true;
}

// Float16 takes 16-bit colours as they are, Float16From8 widens 8-bit colours before encoding, and
// HQFrom8 encodes in 8 bits and widens the result. The kind must suit the range that fetch gives
// for the source.
enum class Pixel4444 { Float16, Float16From8, HQFrom8 };

// Per-pixel encoders into 'y416' [A, Y', Cb, Cr] of 16-bit words.
bool encode4444(AVMPixelConversionEssence* e, const char* name, Source source, Pixel4444 kind)
{
    if (e == nullptr) {
        return false;
    }
    AVMPlaneCheck c(*e, name);
    const uint64_t w = uint64_t(c.width()), h = uint64_t(c.height());
    const uint8_t* bases[3] = {};
    uint64_t steps[3] = {};
    sourcePlanes(c, source, bases, steps);
    const uint64_t o0 = c.outputStep(0, 8 * w);
    uint8_t* d = c.output(0, o0, 8 * w, h);
    if (!c.valid()) {
        return false;
    }
    for (uint64_t r = 0; r < h; ++r) {
        const uint8_t* rows[3] = {bases[0] + r * steps[0], bases[1] ? bases[1] + r * steps[1] : nullptr,
                                  bases[2] ? bases[2] + r * steps[2] : nullptr};
        uint8_t* o = d + r * o0;
        for (uint64_t x = 0; x < w; ++x, o += 8) {
            const Pixel p = fetch(source, rows, int64_t(x));
            int32_t y = 0, cb = 0, cr = 0;
            // The two Float16 kinds keep this opaque value whatever alpha was fetched; HQFrom8
            // replaces it with the pixel's own.
            uint32_t a = 0xFFFF;
            if (kind == Pixel4444::HQFrom8) {
                EightBitRGB_ToEightBitYUV_HQ(p.r, p.g, p.b, &y, &cb, &cr);
                a = uint32_t(p.a) * 257U;
                // Widening after encoding leaves at most 256 levels per channel: 235 becomes
                // 60395. The mask keeps each product within 16 bits.
                y = (y & 0xFF) * 257, cb = (cb & 0xFF) * 257, cr = (cr & 0xFF) * 257;
            } else {
                // 8-bit colours are widened first, 255 to 65535, so the encoder works on the full
                // 16-bit range.
                const int32_t scale = kind == Pixel4444::Float16From8 ? 257 : 1;
                SixteenBit_RGB_To_SixteenBit_YUV(p.r * scale, p.g * scale, p.b * scale, &y, &cb, &cr);
            }
            AVMStore16x4(o, a, uint32_t(y), uint32_t(cb), uint32_t(cr));
        }
    }
    return true;
}

} // namespace

bool GBRP_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encodeRun(e, {"GBRP_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved", Source::GBRP10, Encoding::Integer,
                         Chroma::FirstPixel, false});
}

bool RGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encodeRun(e, {"RGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved", Source::RGB24, Encoding::Integer,
                         Chroma::FirstPixel, false});
}

bool RGB_16Bit_555LE_Interleaved_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t,
                                                            const void*)
{
    return encodeRun(e, {"RGB_16Bit_555LE_Interleaved_To_YUV422_8Bit_Interleaved", Source::L555,
                         Encoding::Integer, Chroma::FirstPixel, false});
}

bool BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encodeRun(e, {"BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved", Source::BGRA32,
                         Encoding::Integer, Chroma::FirstPixel, false});
}

bool RGB_16Bit_Planar_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encodeRun(e, {"RGB_16Bit_Planar_To_YUV422_8Bit_Interleaved", Source::RGB16Planar,
                         Encoding::IntegerHighBytes, Chroma::FirstPixel, false});
}

bool ARGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encodeRun(e, {"ARGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved", Source::ARGB32,
                         Encoding::Integer, Chroma::FirstPixel, false});
}

bool RGBA_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encodeRun(e, {"RGBA_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved", Source::RGBA32,
                         Encoding::Integer, Chroma::FirstPixel, false});
}

bool ARGB_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encodeRun(e, {"ARGB_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved", Source::ARGB32,
                         Encoding::Float, Chroma::FirstPixel, false});
}

bool RGBA_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    // The one encoder here that divides by alpha and averages chroma, so its colours are taken as
    // premultiplied.
    return encodeRun(e, {"RGBA_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved", Source::RGBA32,
                         Encoding::FloatUnpremultiplied, Chroma::Averaged, false});
}

bool ARGB_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    // The last argument doubles the destination to 4 bytes per pixel. The samples are still 8-bit
    // results with their byte repeated, so no precision is gained.
    return encodeRun(e, {"ARGB_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved", Source::ARGB32,
                         Encoding::Float, Chroma::FirstPixel, true});
}

bool RGBA_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    // Colours go in undivided and alpha is ignored, so this differs from the 8-bit RGBA HQ encoder
    // in more than sample width.
    return encodeRun(e, {"RGBA_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved", Source::RGBA32,
                         Encoding::Float, Chroma::FirstPixel, true});
}

bool RGB_48Bit_Interleaved_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encode4444(e, "RGB_48Bit_Interleaved_To_YUV4444_16Bit_Interleaved", Source::RGB48,
                      Pixel4444::Float16);
}

bool RGB_48Bit_Planar_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encode4444(e, "RGB_48Bit_Planar_To_YUV4444_16Bit_Interleaved", Source::RGB16Planar,
                      Pixel4444::Float16);
}

bool RGB_8Bit_Interleaved_TO_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encode4444(e, "RGB_8Bit_Interleaved_TO_YUV4444_16Bit_Interleaved", Source::RGB24,
                      Pixel4444::Float16From8);
}

bool ARGB_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encode4444(e, "ARGB_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved", Source::ARGB32,
                      Pixel4444::HQFrom8);
}

bool RGBA_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return encode4444(e, "RGBA_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved", Source::RGBA32,
                      Pixel4444::HQFrom8);
}

} // namespace pellix
