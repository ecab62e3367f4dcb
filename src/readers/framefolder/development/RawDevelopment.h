// Develops one raw frame (DNG or ARRIRAW) held in memory with LibRaw, in the calling process: no
// automatic brightness (so frames of a clip do not flicker), sRGB output, the DNG default crop,
// the orientation applied, monochrome pictures expanded to RGB. Only the raw developer process
// runs it: LibRaw's parse of a damaged frame may crash or never end.
#pragma once

#include "readers/framefolder/development/RawPicture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellix {

class RawDevelopment {
public:
    // Writable room for the developed picture's bytes, kept alive by what it returns; nothing
    // when the room cannot be had.
    using PictureRoom = std::function<std::shared_ptr<uint8_t>(size_t bytes)>;

    // Develops the frame into room the function gives; nothing, with the reason in error, on any
    // failure.
    static std::optional<RawPicture> develop(const uint8_t* bytes, size_t size,
                                             const RawDevelopOptions& options, const PictureRoom& room,
                                             std::string* error);
    // Parses the header and unpacks the raw data, without developing.
    static bool canUnpack(const uint8_t* bytes, size_t size);
    // The header's sizes and names; nothing when LibRaw cannot parse it.
    static std::optional<RawFrameInfo> identify(const uint8_t* bytes, size_t size);
    // Whether LibRaw's parallel loops started from the calling thread run on it alone.
    static void useThreadsOfItsOwn(bool use);
};

} // namespace pellix
