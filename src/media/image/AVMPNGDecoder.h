// Decodes one PNG picture held in memory into a bitmap; nothing for damaged, truncated or
// oversized data. Never reads outside the data it is given.
#pragma once

#include "media/image/AVMBitmapImageRep.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellix {

class AVMPNGDecoder {
public:
    static std::optional<AVMBitmapImageRep> decode(const uint8_t* data, size_t size);
};

} // namespace pellix
