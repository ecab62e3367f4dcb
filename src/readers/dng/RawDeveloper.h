// Develops one raw frame (DNG or ARRIRAW) with LibRaw into interleaved RGB: no automatic
// brightness (so frames of a clip do not flicker), sRGB output, the DNG default crop, the
// orientation applied, monochrome pictures expanded to RGB.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

struct RawPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitsPerSample = 8;
    std::vector<uint8_t> bytes; // RGB interleaved, rows packed; 16-bit samples in host order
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
    static std::optional<std::vector<uint8_t>> readFile(const std::filesystem::path& path,
                                                        std::string* error);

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
