// Anchor flags placing a picture inside a frame: three bits per axis, and within an axis
// the lowest set bit wins. Used to position overlays and to pick crop rectangles.
#pragma once

#include <cstdint>

namespace pellix {

enum AVMImageAnchor : int64_t {
    AVMImageAnchorMinX = 1,
    AVMImageAnchorMidX = 2,
    AVMImageAnchorMaxX = 4,
    AVMImageAnchorMinY = 8,
    AVMImageAnchorMidY = 16,
    AVMImageAnchorMaxY = 32,
};

} // namespace pellix
