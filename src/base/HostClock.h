// Host time: the monotonic clock every time stamp in the player is measured on.
#pragma once

#include <cstdint>

namespace pellix {

// Nanoseconds of std::chrono::steady_clock.
int64_t hostTimeNs();

} // namespace pellix
