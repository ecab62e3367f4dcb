// One line of text drawn into an image of a chosen pixel format (FreeType glyphs of a
// fontconfig-matched font over an optional background colour), with an optional blend map so the
// text can be laid over video.
#pragma once

#include "media/image/AVMImageImport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pellix {

class AVMImage;

struct AVMTextAttributes {
    std::string fontName = "Helvetica"; // a family or fontconfig pattern
    double fontSize = 24;               // points at 72 dots per inch, so pixels
    AVMRGBAColor foreground{0, 0, 0, 1};
};

class AVMTextImage {
public:
    // The canvas: as wide as the text's advance rounded up to a whole, even number of pixels, as
    // high as ascent plus descent; filled with the background (transparent white when none).
    // 32 for any output other than '2vuy', 'v216' and 'y416'. Null when no font can be loaded.
    static std::shared_ptr<AVMImage> imageFromText(const std::string& text, uint32_t outputPixelFormat,
                                                   const AVMTextAttributes& attributes,
                                                   const std::optional<AVMRGBAColor>& backgroundColor);
    // RGB outputs: 32 up to 8 bits, 'b64a' above. 8-bit Y'CbCr outputs: '2vuy', either carrying
    // the blend map of the text's coverage or, without one, with each unit replaced by the mean of
    // its neighbours. Deeper Y'CbCr outputs: 'y416'. The smoothing factor is not applied.
    static std::shared_ptr<AVMImage> imageFromText(const std::string& text, uint32_t outputPixelFormat,
                                                   const AVMTextAttributes& attributes,
                                                   const std::optional<AVMRGBAColor>& backgroundColor,
                                                   double edgeSmoothingFactor, bool buildBlendMap);
    // A fixed test string in "Times-Roman" at 54 points.
    static std::shared_ptr<AVMImage> imageFromAttributedString(uint32_t outputFormat,
                                                               bool createBlendMap = false);

    // The canvas width for a typographic width: rounded up, then up to an even number.
    static uint64_t canvasWidthForTypographicWidth(float width);
};

} // namespace pellix
