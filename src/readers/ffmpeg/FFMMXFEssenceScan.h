// A bounded walk over the KLV packets of an MXF file of our own, for a file that lost its footer:
// whether the file ends as a finished recording does, and where each essence element lies. Every
// read is bounded by the file's size; a key or length that runs past the end, or bytes that are no
// key, end the walk at the last whole packet.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pellix {

// Reads up to size bytes at offset into to: the count read, 0 at the end, negative on an error.
using FFMReadAt = std::function<int64_t(int64_t offset, uint8_t* to, int64_t size)>;

struct FFMMXFElement {
    // The element key's last four bytes: item type, element count, element type and number.
    uint32_t track = 0;
    int64_t keyOffset = 0;
    int64_t valueOffset = 0;
    // The bytes of the value that are in the file.
    int64_t size = 0;
    // False for an element the end of the file cuts through.
    bool whole = true;
};

class FFMMXFEssenceScan {
public:
    FFMMXFEssenceScan(FFMReadAt read, int64_t fileSize);

    // Whether the file has its header partition and ends as a finished file does: the footer
    // partition its header names is there, or a random index pack closes it.
    bool isMXF() const { return headerOffset_ >= 0; }
    bool endsWithFooter() const;
    // Every essence element from the header partition on, in stored order.
    std::vector<FFMMXFElement> essenceElements() const;

private:
    // Reads exactly size bytes at offset; false when the file has fewer.
    bool readExactly(int64_t offset, uint8_t* to, int64_t size) const;
    int64_t findHeaderPartition() const;

    FFMReadAt read_;
    int64_t fileSize_ = 0;
    int64_t headerOffset_ = -1; // after the run-in
};

} // namespace pellix
