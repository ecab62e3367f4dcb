// Decodes one JPEG picture held in memory into a bitmap, or straight into an opaque 32-bit ARGB
// image; nothing for damaged, truncated or oversized data. Never reads outside the data it is given.
#pragma once

#include "media/image/AVMBitmapImageRep.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace pellix {

class AVMImage;

class AVMJPEGDecoder {
public:
    static std::optional<AVMBitmapImageRep> decode(const uint8_t* data, size_t size);
    // The same picture as decode's, as the bitmap import would convert it to 32-bit ARGB.
    static std::shared_ptr<AVMImage> decodeARGB(const uint8_t* data, size_t size);
};

} // namespace pellix
