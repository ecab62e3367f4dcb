// The packed decimal timecode word: one decimal digit per nibble, frames in bits 0-19 (five
// digits), seconds 20-27, minutes 28-35, hours 36-55 (five digits), bits 56-63 zero.
#pragma once

#include <array>
#include <cstdint>

namespace pellix {

using AVMBCDTimecode = uint64_t;

// The word that means "no timecode".
inline constexpr AVMBCDTimecode kInvalidBCDTimecode = 0x7FFFFFFFFFFFFFFFull;

// Weights of digits 0-4 of a field.
inline constexpr std::array<uint64_t, 5> cachedPowerOfTenValues{1, 10, 100, 1000, 10000};

} // namespace pellix
