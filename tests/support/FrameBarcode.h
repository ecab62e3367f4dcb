// A frame's number drawn into a test picture as a row of bright and dim blocks, so that a test
// can tell from the picture alone which frame is shown: a band across the middle (rows 3/8 to
// 5/8 of the height) split into kFrameBarcodeBits equal blocks, most significant bit first.
// Dim, not black, blocks keep the band's ends from reading as a letterbox.
#pragma once

#include <cstdint>

namespace pellix::test {

inline constexpr int kFrameBarcodeBits = 8;

// 1 or 0 for a pixel inside the band (bright or dim block of that frame), -1 outside it.
inline int frameBarcodeBit(uint32_t width, uint32_t height, int frame, uint32_t x, uint32_t y)
{
    if (uint64_t(y) * 8 < uint64_t(height) * 3 || uint64_t(y) * 8 >= uint64_t(height) * 5) {
        return -1;
    }
    const int bit = int(uint64_t(x) * kFrameBarcodeBits / width);
    return (frame >> (kFrameBarcodeBits - 1 - bit)) & 1;
}

// Reads the number back through green(x, y) (0-255) of a width x height picture: a block is
// set when its centre is brighter than the threshold.
template <class Green>
int readFrameBarcode(int width, int height, Green green, int threshold = 160)
{
    int frame = 0;
    const int y = height / 2;
    for (int bit = 0; bit < kFrameBarcodeBits; ++bit) {
        const int x = (2 * bit + 1) * width / (2 * kFrameBarcodeBits);
        frame = (frame << 1) | (green(x, y) > threshold ? 1 : 0);
    }
    return frame;
}

} // namespace pellix::test
