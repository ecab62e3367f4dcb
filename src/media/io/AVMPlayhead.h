// Where a playing player's clock stands, as a frame number of the track, told to its reader at
// every refresh (held at the place play goes on from while it waits for frames).
#pragma once

#include <cstdint>

namespace pellix {

struct AVMPlayhead {
    uint64_t frame = 0;
};

} // namespace pellix
