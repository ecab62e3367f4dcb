// Media-type values of tracks and frames.
#pragma once

#include <cstdint>

namespace pellix {

inline constexpr uint64_t AVMMediaTypeAudio = 1;
inline constexpr uint64_t AVMMediaTypeVideo = 2;

} // namespace pellix
