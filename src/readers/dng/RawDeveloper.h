// Develops one raw frame (DNG or ARRIRAW) with LibRaw into interleaved RGB: no automatic
// brightness (so frames of a clip do not flicker), sRGB output, the DNG default crop, the
// orientation applied, monochrome pictures expanded to RGB.
#pragma once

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

// Leaves the bytes of a vector unset when it grows: a file read fills them, so no pass zeroes
// them first.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
    UninitialisedAllocator() = default;
    template <class U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
};
// The bytes of a whole frame file.
using RawFileBytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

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
    // Parses the header and unpacks the raw data, without developing.
    static bool canUnpack(const uint8_t* bytes, size_t size);
    // The header's sizes and names; nothing when LibRaw cannot parse it.
    static std::optional<RawFrameInfo> identify(const uint8_t* bytes, size_t size);
};

} // namespace pellix
