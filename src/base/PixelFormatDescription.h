// The platform's description of a pixel-buffer four-character code: which components it holds
// and how its planes are packed (bits per block, block width, subsampling).
// Codes the platform does not describe have no description.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/FourCharCode.h"

namespace pellix {

struct PixelFormatPlaneDescription {
    uint32_t bitsPerBlock = 0;          // bits of one block of blockWidth pixels
    uint32_t blockWidth = 1;            // pixels per block
    uint32_t horizontalSubsampling = 1; // plane width = image width ÷ this (rounded up)
    uint32_t verticalSubsampling = 1;   // plane height = image height ÷ this (rounded up)
};

struct PixelFormatDescription {
    uint32_t fourcc = 0;
    bool containsAlpha = false;
    bool containsRGB = false;
    bool containsYCbCr = false;
    // Whole-pixel packing of an interleaved format; bitsPerBlock 0 for planar formats.
    uint32_t bitsPerBlock = 0;
    uint32_t blockWidth = 1;
    uint32_t horizontalSubsampling = 1; // of the chroma components
    size_t planeCount = 1;
    std::array<PixelFormatPlaneDescription, 3> planes{};

    // The description of the given code, or nullptr when the platform does not describe it.
    static const PixelFormatDescription* find(uint32_t fourcc);
};

} // namespace pellix
