// The audio-format property service over FFmpeg's encoder registry: which audio formats this
// program can encode, their names, sample rates, channel counts and channel layouts.
#pragma once

#include "media/audio/AVMAudioFormatServices.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace pellix {

class FFMAudioFormatServices : public AVMAudioFormatServices {
public:
    int32_t getPropertyInfo(uint32_t property, const void* specifier, size_t specifierSize,
                            size_t& size) const override;
    int32_t getProperty(uint32_t property, const void* specifier, size_t specifierSize, size_t& size,
                        void* data) const override;

    // The one service, made when first asked for; it lives until the process ends.
    static const FFMAudioFormatServices& shared();

private:
    // The property's value as bytes; nothing for a property, specifier or format it cannot answer.
    std::optional<std::vector<uint8_t>> valueOf(uint32_t property, const void* specifier,
                                                size_t specifierSize) const;
};

} // namespace pellix
