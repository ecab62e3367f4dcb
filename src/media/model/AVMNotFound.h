// The not-found index and the no-limit value of the media model: the largest signed 64-bit value.
#pragma once

#include <cstdint>
#include <limits>

namespace pellix {

inline constexpr uint64_t kAVMNotFound = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());

} // namespace pellix
