// What a raw frame's development is asked for and gives back: the options, the developed picture
// and the header's sizes and names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pellix {

struct RawDevelopOptions {
    bool halfSize = false; // demosaic at half width and height
    // Asked with the full developed width as shown (cropped and turned) when set: true demosaics
    // at half size.
    std::function<bool(uint32_t width)> halfSizeForWidth;
    int bitsPerSample = 8; // 8 or 16
    bool applyOrientation = true;
};

// A developed picture: RGB interleaved, 16-bit samples in host order, rows `bytesPerRow` apart
// from `data`. The rows may lie inside the block the picture was developed into (an upright crop
// is not copied); `storage` keeps them alive.
struct RawPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitsPerSample = 8;
    const uint8_t* data = nullptr;
    size_t bytesPerRow = 0;
    std::shared_ptr<const void> storage;

    size_t bytesPerPixel() const { return bitsPerSample == 16 ? 6 : 3; }
    const uint8_t* row(uint32_t y) const { return data + size_t(y) * bytesPerRow; }
    // The bytes from the first pixel to the last one.
    size_t extent() const { return height == 0 ? 0 : (height - 1) * bytesPerRow + width * bytesPerPixel(); }
};

struct RawFrameInfo {
    uint32_t width = 0; // the developed, cropped and oriented size at full resolution
    uint32_t height = 0;
    uint32_t rawWidth = 0;
    uint32_t rawHeight = 0;
    std::string make;
    std::string model;
};

} // namespace pellix
