// What LibRaw does not take from a DNG by itself, read with libtiff from the file's bytes: the
// default crop of the raw picture and, for uncompressed tiled pictures, the samples in the row
// order LibRaw reads uncompressed data in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellix {

struct DNGRawLayout {
    // Default crop in raw-picture pixels (origin and size); none when the file has none.
    std::optional<std::array<uint32_t, 4>> defaultCrop;
    // Set for uncompressed tiled pictures: the 16-bit samples, row after row.
    std::optional<std::vector<uint8_t>> rowOrderedSamples;

    // The layout of the file's full-size raw picture; nothing when libtiff cannot read it.
    static std::optional<DNGRawLayout> read(const uint8_t* bytes, size_t size);
};

} // namespace pellix
