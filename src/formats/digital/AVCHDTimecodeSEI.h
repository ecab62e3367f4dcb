// Finds the start timecode AVCHD cameras write into the H.264 stream of a transport stream as
// "MDPM" user data (SEI payload type 5) and reads its four BCD bytes.
#pragma once

#include "media/timecode/AVMBCDTimecode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pellix {

class AVCHDTimecodeSEI {
public:
    // One header byte to match; a wildcard matches any byte.
    struct Byte {
        uint8_t value;
        bool wildcard = false;
    };
    using Pattern = std::vector<Byte>;

    // start code, 06 05, the payload size, the user-data UUID, "MDPM", the entry count and the
    // timecode tag; wildcards where a maker's value may differ.
    static Pattern header(std::vector<uint8_t> startCode, std::optional<uint8_t> size,
                          std::optional<uint8_t> count, std::optional<uint8_t> tag);

    // The four timecode bytes (frames, seconds, minutes, hours) that follow the first match of
    // the header in bytes, read from the NAL unit with its emulation-prevention bytes removed.
    // The start code must be the pattern's first bytes (00 00 01 or 00 00 00 01). Empty when no
    // complete match lies within bytes.
    static std::optional<std::array<uint8_t, 4>> timecodeBytesAfterHeader(std::string_view bytes,
                                                                          const Pattern& header);
    // The four bytes that begin skip bytes after the first occurrence of the plain marker.
    static std::optional<std::array<uint8_t, 4>>
    timecodeBytesAfterMarker(std::string_view bytes, std::string_view marker, size_t skip);
    // The BCD timecode of the four bytes with their flag bits masked (frames 0x3F, seconds and
    // minutes 0x7F, hours 0x3F); kInvalidBCDTimecode when a digit is not decimal.
    static AVMBCDTimecode bcdTimecodeFromBytes(const std::array<uint8_t, 4>& bytes);
    // The bytes of a NAL unit payload with every 00 00 03 shortened to 00 00, at most limit bytes.
    static std::vector<uint8_t> withoutEmulationPrevention(std::string_view bytes, size_t limit);
};

} // namespace pellix
