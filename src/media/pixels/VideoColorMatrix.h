// The Y'CbCr to RGB matrix the video view's shader and frame bitmaps apply to 8-bit limited-range pictures:
// BT.709 for HD sizes, BT.601 for SD sizes. Qt-free, so the constants can be checked alone.
#pragma once

#include <array>
#include <cstdint>

namespace pellix {

enum class VideoColorStandard { BT601, BT709 };

// Rows of a 3 x 4 matrix: rgb = M · (y, cb, cr, 1) for components normalised as byte / 255.
// Results outside 0..1 are clamped by the caller.
struct VideoColorMatrix {
    std::array<std::array<float, 4>, 3> rows{};

    // Applies the matrix to one 8-bit sample and rounds to 8-bit RGB, clamped.
    std::array<uint8_t, 3> rgbForYCbCr(uint8_t y, uint8_t cb, uint8_t cr) const;
};

// HD (wider than 1024 or taller than 576 pixels) is BT.709, anything smaller BT.601.
VideoColorStandard videoColorStandardForDimensions(uint64_t width, uint64_t height);

// The limited-range (16-235 luma, 16-240 chroma) matrix of the standard.
VideoColorMatrix videoColorMatrixForStandard(VideoColorStandard standard);

} // namespace pellix
