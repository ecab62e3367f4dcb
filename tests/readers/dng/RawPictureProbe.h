// Reads pixels back from decoded 32-bit ARGB images in the raw-frame tests.
#pragma once

#include "media/image/AVMImage.h"

#include <cstdint>
#include <memory>

namespace pellix::test {

// The green sample of the ARGB pixel at (x, y); -1 when there is no such pixel.
inline int argbGreen(const std::shared_ptr<AVMImage>& image, size_t x, size_t y)
{
    if (!image || !image->pixelBuffer()) {
        return -1;
    }
    const auto& buffer = *image->pixelBuffer();
    if (buffer.pixelFormatType() != 32 || x >= buffer.width() || y >= buffer.height()) {
        return -1;
    }
    const auto* row = static_cast<const uint8_t*>(buffer.baseAddress()) + y * buffer.bytesPerRow();
    return row[x * 4 + 2];
}

// Where the bright block sits: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right; -1 unclear.
inline int brightQuarter(const std::shared_ptr<AVMImage>& image)
{
    if (!image || !image->pixelBuffer()) {
        return -1;
    }
    const size_t w = image->pixelBuffer()->width();
    const size_t h = image->pixelBuffer()->height();
    const int levels[4] = {argbGreen(image, w / 4, h / 4), argbGreen(image, 3 * w / 4, h / 4),
                           argbGreen(image, w / 4, 3 * h / 4), argbGreen(image, 3 * w / 4, 3 * h / 4)};
    int brightest = 0;
    for (int i = 1; i < 4; ++i) {
        if (levels[i] > levels[brightest]) {
            brightest = i;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (i != brightest && levels[i] + 20 > levels[brightest]) {
            return -1;
        }
    }
    return brightest;
}

} // namespace pellix::test
