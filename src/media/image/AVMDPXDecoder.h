// Decodes one DPX picture held in memory into a bitmap; nothing for damaged, truncated or
// oversized data. Never reads outside the data it is given.
#pragma once

#include "media/image/AVMBitmapImageRep.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace pellix {

class AVMImage;

class AVMDPXDecoder {
public:
    static std::optional<AVMBitmapImageRep> decode(const uint8_t* data, size_t size);
    // 10-bit RGB pictures (the usual kind) straight to 32-bit ARGB, as the bitmap import would
    // convert decode's bitmap; null for any other kind or for data decode refuses.
    static std::shared_ptr<AVMImage> decodeARGB(const uint8_t* data, size_t size);
};

} // namespace pellix
