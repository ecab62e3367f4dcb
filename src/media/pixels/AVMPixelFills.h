// Plain-colour fills of packed images (rows back to back), used to paint black or solid frames.
// Width and height are taken as whole pixels (fractions dropped); a fill that does not fit the
// destination's byte count writes nothing and returns false.
#pragma once

#include <cstdint>

namespace pellix {

// Each pixel [c0, c1, c2, c3] as bytes.
bool FillPixelColorValuesForARGB_8Bit_Image(uint8_t* destination, uint64_t destinationBytes,
                                            const int32_t colour[4], double width, double height);
// Each pixel [c0, c1, c2, c3] as 16-bit words.
bool FillPixelColorValuesForARGB_16Bit_Image(uint8_t* destination, uint64_t destinationBytes,
                                             const int32_t colour[4], double width, double height);
// Pairs [c1, c0, c2, c0] as bytes (c0 luma, c1 Cb, c2 Cr).
bool FillPixelColorValuesForYUV422_8Bit_Image(uint8_t* destination, uint64_t destinationBytes,
                                              const int32_t colour[4], double width, double height);
// Pairs [c1, c0, c2, c0] as 16-bit words.
bool FillPixelColorValuesForYUV422_16Bit_Image(uint8_t* destination, uint64_t destinationBytes,
                                               const int32_t colour[4], double width, double height);
// Pixels [c3, c0, c1, c2] as 16-bit words (alpha last in the colour, first in the pixel).
bool FillPixelColorValuesForYUV4444_16Bit_Image(uint8_t* destination, uint64_t destinationBytes,
                                                const int32_t colour[4], double width, double height);

} // namespace pellix
