// The default ARRIRAW backend: uncompressed ARRIRAW frames developed with LibRaw. The header
// gives the picture size and camera model; its other fields stay empty.
#pragma once

#include "readers/arri/ARRRawSDK.h"

namespace pellix {

class ARRLibRawBackend : public ARRRawBackend {
public:
    std::optional<ARRFileHeader> readHeader(const std::filesystem::path& path) override;
    std::optional<ARRFileHeader> readHeader(const std::filesystem::path& path, const uint8_t* bytes,
                                            size_t size) override;
    bool setUp(const ARRDecoderSettings& settings) override;
    bool decode(const ARRDecoderSettings& settings, const uint8_t* bytes, size_t size, ARRRgbImage& picture,
                std::string* error) override;
    bool decodeToTexture(const ARRDecoderSettings& settings, const std::filesystem::path& path,
                         ARRTexture& texture, std::string* error) override;
};

} // namespace pellix
