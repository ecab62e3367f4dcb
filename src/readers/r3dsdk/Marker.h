// One marker of an R3D clip as the decoder library fills it (Clip::GetMarker): the 32-byte record
// of a signed kind and two frame positions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellix::R3DSDK {

struct Marker {
    uint32_t version = 1;
    uint32_t size = 32;
    int32_t kind = -1;
    uint64_t startFrame = 0;
    uint64_t endFrame = 0;
};
static_assert(sizeof(Marker) == 32 && offsetof(Marker, kind) == 8 && offsetof(Marker, startFrame) == 16 &&
              offsetof(Marker, endFrame) == 24);

} // namespace pellix::R3DSDK
