// Develops one raw frame (DNG or ARRIRAW) with LibRaw into interleaved RGB: no automatic
// brightness (so frames of a clip do not flicker), sRGB output, the DNG default crop, the
// orientation applied, monochrome pictures expanded to RGB. LibRaw runs in the calling thread's
// raw developer process (RawDeveloperProcess): a frame it crashes or hangs on is refused like any
// other damaged frame, with what ended the process as the reason.
#pragma once

#include "readers/framefolder/RawFileBytes.h"
#include "readers/framefolder/development/RawPicture.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pellix {

class RawDeveloper {
public:
    // The file's bytes, read whole; nothing (and error set) when it cannot be read.
    static std::optional<RawFileBytes> readFile(const std::filesystem::path& path, std::string* error);

    // Develops the frame held in memory; nothing, with the reason in error, on any failure.
    static std::optional<RawPicture> develop(const uint8_t* bytes, size_t size,
                                             const RawDevelopOptions& options, std::string* error);
    static std::optional<RawPicture> developFile(const std::filesystem::path& path,
                                                 const RawDevelopOptions& options, std::string* error);
    // Frames developed on the calling thread from now on use no threads of LibRaw's own, and the
    // thread keeps its file block from one frame to the next: for a decoding worker, where the
    // workers side by side already keep every core busy. (The block a frame goes to the thread's
    // developer process in is always kept.)
    static void developOnCallingThreadOnly();
    // Parses the header and unpacks the raw data, without developing.
    static bool canUnpack(const uint8_t* bytes, size_t size);
    // The header's sizes and names; nothing when LibRaw cannot parse it.
    static std::optional<RawFrameInfo> identify(const uint8_t* bytes, size_t size);
    // About the most memory one development of a frame of that size holds at once, up to the
    // converted picture: the file, the raw samples, LibRaw's picture and the pictures made of it
    // (8-bit, or 16-bit planes).
    static uint64_t workingSetBytes(uint32_t width, uint32_t height, uint64_t fileBytes, bool halfSize,
                                    bool sixteenBit);
};

} // namespace pellix
