// What the media framework needs of a colour transformer: the colours of a decoded picture
// corrected in place (by the track pipeline). The colour library's LUT transformer implements it;
// nothing below it sees its tables.
#pragma once

#include "base/PixelBuffer.h"

#include <cstdint>

namespace pellix {

class AVMColorCorrecting {
public:
    virtual ~AVMColorCorrecting() = default;

    // Corrects the first width 32-bit ARGB pixels of every row (the alpha byte is left alone).
    virtual void transformColorsInPixelBuffer(PixelBuffer& buffer) const = 0;
    // Corrects a buffer walked by its pixel format; a format the transformer does not know is
    // left unchanged with a log line.
    virtual void transformColorsInPixelBuffer(PixelBuffer& buffer, uint32_t pixelType) const = 0;
};

} // namespace pellix
