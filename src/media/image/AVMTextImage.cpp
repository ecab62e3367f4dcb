/*
 * Draws one line of text with FreeType into an RGBA canvas and converts that to the pixel format
 * asked for. drawLine finds a font file through fontconfig, splits the text into code points,
 * measures where the ink falls, sizes the canvas to fit, then blends the glyphs in one by one. The
 * public functions differ in the canvas width they ask for and in how they turn the canvas into an
 * image. Measuring and drawing walk the same code points with the same load flags, and must stay
 * in step or glyphs could be clipped.
 */
#include "media/image/AVMTextImage.h"

#include "base/Log.h"
#include "media/image/AVMBitmapImageRep.h"
#include "media/image/AVMImage.h"
#include "media/pixels/AVMPixelFormat.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace pellix {
namespace {

constexpr char kTestString[] = "Pellix 2";

struct LibraryFreer {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceFreer {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryFreer>;
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceFreer>;

struct ConfigFreer {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternFreer {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};

// The file fontconfig matches for the name; empty when it finds none. A configuration of its own
// per look-up, released afterwards, so nothing of fontconfig outlives the call.
std::string fontFileFor(const std::string& name)
{
    const std::unique_ptr<FcConfig, ConfigFreer> config(FcInitLoadConfigAndFonts());
    const std::unique_ptr<FcPattern, PatternFreer> pattern(
            FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str())));
    if (!config || !pattern) {
        return {};
    }
    // fontconfig expects both substitutions before a match: the configuration's rules first, then
    // defaults for what is still unset.
    FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcPattern, PatternFreer> match(FcFontMatch(config.get(), pattern.get(), &result));
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match.get(), FC_FILE, 0, &path) == FcResultMatch && path) {
        // path points into match, so the text is copied into the returned string before match is
        // destroyed.
        return reinterpret_cast<const char*>(path);
    }
    return {};
}

// Code points of UTF-8 text; malformed bytes are taken one by one.
std::vector<uint32_t> codePoints(const std::string& text)
{
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length; a stray continuation byte counts as 1. For E2
        // 82 AC, E2 >> 4 is 14, so the length is 3, the mask 0x0F leaves 2, and the two following
        // bytes bring it to 0x20AC.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        uint32_t point = length == 1 ? c : c & (0xFF >> (length + 1));
        // A sequence cut off by the end of the text keeps the bits it has; i then steps past the
        // end and the outer loop stops.
        for (size_t k = 1; k < length && i + k < text.size(); ++k) {
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

// Out-of-range colours are clamped and the rest rounded, so 0.5 becomes 128.
uint8_t toByte(double v)
{
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Where the glyphs of a line put ink, in pixels from the pen's start on the baseline row
// `baseline`: the first and last column and row inked (right and bottom included), and the
// line's advance.
struct InkBox {
    // These starting values stand for no ink: a huge left asks for no shift of the origin, and -1
    // for right and bottom asks for just one pixel once drawLine adds 2.
    int64_t left = std::numeric_limits<int64_t>::max() / 2, top = 0, right = -1, bottom = -1;
    double advance = 0;
};

InkBox measureLine(FT_Face face, const std::vector<uint32_t>& points, int64_t baseline)
{
    InkBox box;
    box.top = baseline; // nothing inked: the box stays within the line's own
    for (const uint32_t point : points) {
        // A glyph that fails to load takes no room; drawLine skips it the same way, so the
        // positions still agree.
        if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_Bitmap& glyph = face->glyph->bitmap;
        // A space has no bitmap and adds to the advance alone.
        if (glyph.width > 0 && glyph.rows > 0) {
            const int64_t left = int64_t(std::lround(box.advance)) + face->glyph->bitmap_left;
            const int64_t top = baseline - face->glyph->bitmap_top;
            box.left = std::min(box.left, left);
            box.top = std::min(box.top, top);
            box.right = std::max(box.right, left + int64_t(glyph.width) - 1);
            box.bottom = std::max(box.bottom, top + int64_t(glyph.rows) - 1);
        }
        // Advances come in 1/64 pixel: 640 is 10 pixels.
        box.advance += double(face->glyph->advance.x) / 64.0;
    }
    return box;
}

// The line drawn into an 8-bit RGBA canvas (not premultiplied); nothing when no font loads.
std::optional<AVMBitmapImageRep> drawLine(const std::string& text, const AVMTextAttributes& attributes,
                                          const std::optional<AVMRGBAColor>& background, bool evenWidth)
{
    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary) != 0) {
        return std::nullopt;
    }
    LibraryPtr library(rawLibrary);
    const std::string file = fontFileFor(attributes.fontName);
    FT_Face rawFace = nullptr;
    if (file.empty() || FT_New_Face(library.get(), file.c_str(), 0, &rawFace) != 0) {
        logf("AVMTextImage: no font for \"{}\"", attributes.fontName);
        return std::nullopt;
    }
    // Declared after library, so the face is released first; FT_Done_FreeType would otherwise free
    // it beforehand.
    FacePtr face(rawFace);
    const double size = std::clamp(attributes.fontSize, 1.0, 1000.0);
    // The size is in 1/64 point, and at 72 dpi a point is a pixel: 54 is passed as 3456 and gives
    // 54 pixels to the em.
    FT_Set_Char_Size(face.get(), 0, FT_F26Dot6(size * 64), 72, 72);
    const auto points = codePoints(text);
    const double ascent = double(face->size->metrics.ascender) / 64.0;
    // FreeType's descender is negative below the baseline, so the sign is turned to make a height.
    const double descent = -double(face->size->metrics.descender) / 64.0;
    const InkBox inked = measureLine(face.get(), points, int64_t(std::lround(ascent)));
    // The line's own box, widened where a glyph would touch or cross its edge (a font whose
    // glyphs reach past its stated ascent, or start left of the pen): no glyph is cut, and
    // a transparent pixel stays between any glyph and the edge.
    const int64_t originX = std::max<int64_t>(0, 1 - inked.left);
    // Ink starting at row -1 gives an origin of 2 and lands on row 1, leaving row 0 clear. Columns
    // work alike: left at -2 gives 3.
    const int64_t originY = std::max<int64_t>(0, 1 - inked.top);
    // right is the last inked column, so right + 2 counts the columns through it plus one clear
    // one: ink up to column 99 needs 101.
    const double typographicWidth = std::max(inked.advance, double(inked.right + 2)) + double(originX);
    const uint64_t width = evenWidth ? AVMTextImage::canvasWidthForTypographicWidth(float(typographicWidth))
                                     : uint64_t(std::ceil(float(typographicWidth)));
    const uint64_t height =
            uint64_t(std::max<double>(std::ceil(ascent + descent), double(inked.bottom + 2))) +
            uint64_t(originY);
    auto canvas = AVMBitmapImageRep::make(std::max<uint64_t>(width, 1), height, 8, 4);
    if (!canvas) {
        return std::nullopt;
    }
    // With no background given, the canvas starts as white with alpha 0.
    const AVMRGBAColor fill = background.value_or(AVMRGBAColor{1, 1, 1, 0});
    const uint8_t base[4] = {toByte(fill.red), toByte(fill.green), toByte(fill.blue), toByte(fill.alpha)};
    for (uint64_t i = 0; i < canvas->width() * canvas->height(); ++i) {
        std::copy(base, base + 4, canvas->bitmapData() + i * 4);
    }
    const AVMRGBAColor ink = attributes.foreground;
    double penX = double(originX);
    const auto baseline = int64_t(std::lround(ascent)) + originY;
    for (const uint32_t point : points) {
        if (FT_Load_Char(face.get(), point, FT_LOAD_RENDER) != 0) {
            continue;
        }
        const FT_Bitmap& glyph = face->glyph->bitmap;
        // The pen keeps its fraction and is rounded afresh for each glyph, so errors don't pile
        // up: with an advance of 10.4, glyphs start at 0, 10, 21 and 31.
        const int64_t left = int64_t(std::lround(penX)) + face->glyph->bitmap_left;
        const int64_t top = baseline - face->glyph->bitmap_top;
        for (unsigned row = 0; row < glyph.rows; ++row) {
            for (unsigned column = 0; column < glyph.width; ++column) {
                const int64_t x = left + column, y = top + row;
                if (x < 0 || y < 0 || uint64_t(x) >= canvas->width() || uint64_t(y) >= canvas->height()) {
                    continue;
                }
                // Rows are pitch bytes apart, which may be more than the glyph's width. The 0 to
                // 255 grey level is scaled by the ink's own alpha.
                const double coverage =
                        glyph.buffer[row * unsigned(std::abs(glyph.pitch)) + column] / 255.0 * ink.alpha;
                uint8_t* p = canvas->row(uint64_t(y)) + uint64_t(x) * 4;
                const double under = p[3] / 255.0;
                // Ink over canvas with colours not premultiplied, hence the division by the new
                // alpha. Half coverage on a clear pixel gives alpha 0.5 and the full ink colour,
                // so edges take no tint from the hidden background. The alpha > 0 test avoids 0 /
                // 0.
                const double alpha = coverage + under * (1 - coverage);
                const double colours[3] = {ink.red, ink.green, ink.blue};
                for (int c = 0; c < 3; ++c) {
                    const double mixed =
                            alpha > 0
                                    ? (colours[c] * coverage + p[c] / 255.0 * under * (1 - coverage)) / alpha
                                    : 0;
                    p[c] = toByte(mixed);
                }
                p[3] = toByte(alpha);
            }
        }
        penX += double(face->glyph->advance.x) / 64.0;
    }
    return canvas;
}

} // namespace

uint64_t AVMTextImage::canvasWidthForTypographicWidth(float width)
{
    // Rounds up, then on to an even number, as 4:2:2 formats share colour between two pixels: 41.2
    // gives 42, and 42.1 gives 44. Negative widths give 0.
    const auto whole = uint64_t(std::ceil(std::max(width, 0.0f)));
    return whole + whole % 2;
}

std::shared_ptr<AVMImage> AVMTextImage::imageFromText(const std::string& text, uint32_t outputPixelFormat,
                                                      const AVMTextAttributes& attributes,
                                                      const std::optional<AVMRGBAColor>& backgroundColor)
{
    const auto canvas = drawLine(text, attributes, backgroundColor, true);
    if (!canvas) {
        return nullptr;
    }
    // Formats other than these three come back as 32-bit ARGB, so callers should go by the image's
    // own format.
    const bool yuv = outputPixelFormat == kAVMFourCC_2vuy || outputPixelFormat == kAVMFourCC_v216 ||
                     outputPixelFormat == kAVMFourCC_y416;
    return AVMImageImport::imageFromBitmap(*canvas, yuv ? outputPixelFormat : kAVMFourCC_32ARGB);
}

// Picks the result by depth and colour model: RGB formats give 32-bit ARGB up to 8 bits and b64a
// above, deeper YUV gives y416, and 8-bit YUV gives 2vuy, with either a blend map or interpolation
// applied.
std::shared_ptr<AVMImage> AVMTextImage::imageFromText(const std::string& text, uint32_t outputPixelFormat,
                                                      const AVMTextAttributes& attributes,
                                                      const std::optional<AVMRGBAColor>& backgroundColor,
                                                      double, bool buildBlendMap)
{
    const auto canvas = drawLine(text, attributes, backgroundColor, true);
    if (!canvas) {
        return nullptr;
    }
    const uint64_t bits = AVMImage::bitsPerComponentForFormat(outputPixelFormat);
    const bool rgb = AVMImage::pixelFormatIsRGB(outputPixelFormat);
    if (bits > 8 && !rgb) {
        return AVMImageImport::imageFromBitmap(*canvas, kAVMFourCC_y416);
    }
    auto argb = AVMImageImport::imageFromBitmap(*canvas, bits <= 8 ? kAVMFourCC_32ARGB : kAVMFourCC_b64a);
    if (rgb || !argb) {
        return argb;
    }
    // 2vuy has no alpha channel, so the ARGB image made above is kept as the source of the blend
    // map.
    auto yuv = AVMImageImport::imageFromBitmap(*canvas, kAVMFourCC_2vuy);
    if (!yuv || !yuv->pixelBuffer()) {
        return yuv;
    }
    if (!buildBlendMap) {
        return AVMImageImport::interpolatedYUV422TextImageFromInputYUV422TextImage(*yuv);
    }
    // The map has to exist on the ARGB image before it can be copied to the YUV one.
    AVMImageImport::buildBlendMap(*argb);
    AVMImageImport::copyBlendMapFromImage(*yuv, *argb);
    return yuv;
}

std::shared_ptr<AVMImage> AVMTextImage::imageFromAttributedString(uint32_t outputFormat, bool createBlendMap)
{
    AVMTextAttributes attributes;
    attributes.fontName = "Times-Roman";
    attributes.fontSize = 54;
    // Passing false leaves the width merely rounded up, so it may be odd here, unlike in the
    // imageFromText functions.
    const auto canvas = drawLine(kTestString, attributes, std::nullopt, false);
    return canvas ? AVMImageImport::imageFromBitmap(*canvas, outputFormat, createBlendMap) : nullptr;
}

} // namespace pellix
