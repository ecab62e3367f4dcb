// The per-format walks of a colour transformer: 16-bit ARGB and Y'CbCr buffers corrected one
// colour at a time through the transformer's single-colour correction.
#pragma once

#include "base/PixelBuffer.h"

#include <cstddef>
#include <cstdint>

namespace pellix {

class CCFColorTransformer;

class CCFPixelFormatCorrection {
public:
    CCFPixelFormatCorrection() = delete;

    // Each walks the first width pixels of every row of the first plane and leaves the buffer
    // unchanged (with a log line) when that plane is too small for them.
    // 'b64a': A R G B, 16-bit big-endian components, red, green, blue corrected at 16 bits.
    static void transformColorsInARGB64PixelBuffer(const CCFColorTransformer& transformer,
                                                   PixelBuffer& buffer);
    // 'y416': A Y' Cb Cr, native 16-bit components, corrected in RGB at 16 bits.
    static void transformColorsInYUV4444PixelBuffer(const CCFColorTransformer& transformer,
                                                    PixelBuffer& buffer);
    // The rows of the walks: width pixels from row (4:2:2: width rounded up to whole pairs).
    static void correctARGB64Row(const CCFColorTransformer& transformer, uint8_t* row, size_t width);
    static void correctYUV4444Row(const CCFColorTransformer& transformer, uint8_t* row, size_t width);
    static void correctYUV422Row(const CCFColorTransformer& transformer, uint8_t* row, size_t width,
                                 int depth);
    // '2vuy': Cb Y0 Cr Y1 bytes; each luma is corrected with the pair's chroma, which becomes the
    // mean of the two corrected chroma values.
    static void transformColorsInYUV422_EightBit_PixelBuffer(const CCFColorTransformer& transformer,
                                                             PixelBuffer& buffer);
    // 'v216': Cb Y0 Cr Y1 native 16-bit components, corrected like '2vuy' at 16 bits.
    static void transformColorsInYUV422_Sixteen_Bit_PixelBuffer(const CCFColorTransformer& transformer,
                                                                PixelBuffer& buffer);
};

} // namespace pellix
