// What stands wherever a picture resizer is expected: one picture in, one resized picture out.
#pragma once

#include "base/PixelBuffer.h"

#include <memory>

namespace pellix {

class AVMImage;

class AVMImageResampling {
public:
    virtual ~AVMImageResampling() = default;

    // The resized picture, or null when the buffer cannot be resized.
    virtual std::shared_ptr<AVMImage> resampledImageFromPixelBuffer(const PixelBufferRef& pixelBuffer) = 0;
};

} // namespace pellix
