// How RED's decoder blends the two exposures of an HDR clip: the blend algorithm and its bias,
// in the 16-byte record the library reads, with the published choices and limits.
#pragma once

#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <cstddef>
#include <cstdint>

namespace pellix::R3DSDK {

namespace HdrProcessingLimits {
inline constexpr size_t BlendAlgorithmCount = 2;
inline constexpr uint32_t BlendAlgorithmMap[BlendAlgorithmCount] = {fourCC("HDRS"), fourCC("HDRM")};
inline constexpr const char* BlendAlgorithmLabels[BlendAlgorithmCount] = {"Simple Blend", "Magic Motion"};
inline constexpr uint32_t BlendAlgorithmDefault = fourCC("HDRS");
inline constexpr float BiasMin = -1.0f, BiasMax = 1.0f, BiasDefault = 0.0f;
} // namespace HdrProcessingLimits

// Which exposure of an HDR clip a record describes, or their blend.
enum HdrMode : int32_t {
    HdrModeMainTrack = 0,
    HdrModeSecondTrack = 1,
    HdrModeBlend = 2,
};

class HdrProcessingSettings {
public:
    HdrProcessingSettings() = default;

    // The bias into its range (not a number: the default).
    void CheckBounds();

    uint32_t version = 1;
    uint32_t size = 16;
    uint32_t BlendAlgorithm = HdrProcessingLimits::BlendAlgorithmDefault;
    float Bias = HdrProcessingLimits::BiasDefault;
};
static_assert(sizeof(HdrProcessingSettings) == 16);

} // namespace pellix::R3DSDK
