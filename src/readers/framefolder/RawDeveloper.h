// Develops one raw frame (DNG or ARRIRAW) with LibRaw into interleaved RGB: no automatic
// brightness (so frames of a clip do not flicker), sRGB output, the DNG default crop, the
// orientation applied, monochrome pictures expanded to RGB.
#pragma once

#include "readers/framefolder/RawFileBytes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
// from `data`. The rows may lie inside LibRaw's own picture (an upright crop is not copied);
// `storage` keeps them alive.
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

class RawDeveloper {
public:
    // The file's bytes, read whole; nothing (and error set) when it cannot be read.
    static std::optional<RawFileBytes> readFile(const std::filesystem::path& path, std::string* error);

    // Develops the frame held in memory; nothing, with the reason in error, on any failure.
    static std::optional<RawPicture> develop(const uint8_t* bytes, size_t size,
                                             const RawDevelopOptions& options, std::string* error);
    static std::optional<RawPicture> developFile(const std::filesystem::path& path,
                                                 const RawDevelopOptions& options, std::string* error);
    // Frames developed on the calling thread from now on use no threads of LibRaw's own, and the
    // thread keeps its file block from one frame to the next: for a decoding worker, where the
    // workers side by side already keep every core busy.
    static void developOnCallingThreadOnly();
    // Parses the header and unpacks the raw data, without developing.
    static bool canUnpack(const uint8_t* bytes, size_t size);
    // The header's sizes and names; nothing when LibRaw cannot parse it.
    static std::optional<RawFrameInfo> identify(const uint8_t* bytes, size_t size);
    // About the most memory one development of a frame of that size holds at once, up to the
    // converted picture: the file, the raw samples, LibRaw's picture and the pictures made of it
    // (8-bit, or 16-bit planes).
    static uint64_t workingSetBytes(uint32_t width, uint32_t height, uint64_t fileBytes, bool halfSize,
                                    bool sixteenBit);
};

} // namespace pellix
