// What a cubic transformer's per-format row path is set up for: the pixel format and row
// geometry of the buffers it corrects, their component depth and the Y'CbCr conversions of
// that depth.
#pragma once

#include "media/pixels/AVMColorArithmetic.h"

#include <cstdint>

namespace pellix {

class CCFCubicColorAssistant {
public:
    static constexpr uint64_t kUnset = 0x7FFFFFFFFFFFFFFF;

    // Y'CbCr formats only; null for RGB ones.
    AVMColorTripletFunction yuvToRGBConversionMethod = nullptr;
    AVMColorTripletFunction rgbToYUVConversionMethod = nullptr;
    uint64_t pixelFormat = kUnset;
    uint64_t imageWidth = kUnset;
    uint64_t bytesPerRow = kUnset;
    uint64_t componentsPerRow = kUnset; // bytes per row / bytes per component
    uint64_t sourceBitDepth = kUnset;   // bits per component: 8 or 16
};

} // namespace pellix
