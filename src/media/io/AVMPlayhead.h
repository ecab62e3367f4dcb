// Where a playing player's clock stands, as a frame number of the track, told to its reader at
// every refresh: `waiting` while play has paused to wait for frames, the clock held at `frame`.
#pragma once

#include <cstdint>

namespace pellix {

struct AVMPlayhead {
    uint64_t frame = 0;
    bool waiting = false;
};

} // namespace pellix
