// What LibRaw does not take from a DNG by itself, read with libtiff from the file's bytes: the
// default crop of the raw picture and, for uncompressed tiled pictures, the samples in the row
// order LibRaw reads uncompressed data in (packed at the picture's bit depth, as one strip would
// hold them). Declared sizes are checked against the file before any memory is taken for them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellix {

struct DNGRawLayout {
    // Default crop in raw-picture pixels (origin and size); none when the file has none.
    std::optional<std::array<uint32_t, 4>> defaultCrop;
    // Set for uncompressed tiled pictures: the stored samples, row after row, each row starting
    // on a byte.
    std::optional<std::vector<uint8_t>> rowOrderedSamples;

    // The layout of the file's full-size raw picture; nothing when libtiff cannot read it. A
    // picture whose tiles the file cannot hold (or larger than `maximumBytes` once unpacked to
    // 16 bits a sample) is refused: nothing, with the reason in `refusal`.
    static std::optional<DNGRawLayout> read(const uint8_t* bytes, size_t size, uint64_t maximumBytes,
                                            std::string* refusal);
    // False for bytes that open as a TIFF file (its byte-order mark) whose first directory libtiff
    // cannot read: a damaged file LibRaw's own TIFF parse is not safe on. True for anything else.
    static bool tiffDirectoryReadable(const uint8_t* bytes, size_t size);
};

} // namespace pellix
