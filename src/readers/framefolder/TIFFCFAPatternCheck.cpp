// The raw walk over a TIFF file's directories and their entries behind the CFA pattern check.
#include "readers/framefolder/TIFFCFAPatternCheck.h"

#include <optional>

namespace pellix {

namespace {

constexpr uint16_t kSubIFDsTag = 330;
constexpr uint16_t kCFARepeatPatternDimTag = 33421;
constexpr uint16_t kCFAPatternTag = 33422;
constexpr uint16_t kShortType = 3;
constexpr uint16_t kLongType = 4;
constexpr uint16_t kIFDType = 13;
// Enough for any camera file, few enough that a looping or hostile chain ends at once.
constexpr int kMostDirectories = 64;
constexpr int kMostSubIFDs = 16;

// Walks the directories of one file held in memory. The bytes are borrowed and must outlive the
// walk, and an object serves one walk, since the count of visited directories is not reset.
class Walk {
public:
    Walk(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // False when the file is a TIFF file and one of its directories is inconsistent.
    bool allConsistent()
    {
        if (size_ < 8 || !(bytes_[0] == bytes_[1] && (bytes_[0] == 'I' || bytes_[0] == 'M'))) {
            return true;
        }
        big_ = bytes_[0] == 'M';
        if (read16(2) != 42) {
            return true; // not a classic TIFF file: not ours to judge
        }
        return chainConsistent(read32(4), 0);
    }

private:
    // Reads a number of 2 or 4 bytes in the file's byte order, nothing when it would run past the
    // end. The bytes 01 02 give 0x0102 in an 'M' file and 0x0201 in an 'I' file.
    std::optional<uint32_t> at(uint64_t offset, int bytes) const
    {
        if (offset + uint64_t(bytes) > size_) {
            return std::nullopt;
        }
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint32_t byte = bytes_[offset + uint64_t(big_ ? i : bytes - 1 - i)];
            value = (value << 8) | byte;
        }
        return value;
    }
    // Past the end these read as 0, which callers take as no entries or as the end of a chain, so
    // a truncated file ends the walk without failing it.
    uint32_t read16(uint64_t offset) const { return at(offset, 2).value_or(0); }
    uint32_t read32(uint64_t offset) const { return at(offset, 4).value_or(0); }

    bool chainConsistent(uint32_t offset, int depth)
    {
        // The visited count is shared by the main chain and every sub-directory chain, so 64
        // bounds the whole walk even when directories point back at each other. Directories beyond
        // that go unjudged.
        for (int i = 0; offset != 0 && i < kMostDirectories && visited_ < kMostDirectories; ++i) {
            ++visited_;
            if (!directoryConsistent(offset, depth)) {
                return false;
            }
            // The next offset follows the 2-byte count and the 12-byte entries: a directory at 8
            // with 3 entries has it at 8 + 2 + 36 = 46.
            offset = read32(uint64_t(offset) + 2 + 12 * uint64_t(read16(offset)));
        }
        return true;
    }

    bool directoryConsistent(uint32_t offset, int depth)
    {
        const uint32_t entries = read16(offset);
        uint64_t patternDim = 4;
        std::optional<uint64_t> patternLength;
        for (uint32_t i = 0; i < entries; ++i) {
            const uint64_t entry = uint64_t(offset) + 2 + 12 * uint64_t(i);
            if (entry + 12 > size_) {
                break; // a directory running past the file is libtiff's check to refuse
            }
            const uint32_t tag = read16(entry);
            const uint32_t type = read16(entry + 2);
            const uint32_t count = read32(entry + 4);
            if (tag == kCFARepeatPatternDimTag) {
                if (count != 2 || type != kShortType) {
                    return false;
                }
                // Two shorts fit in the entry's own 4-byte value field, so both dimensions are
                // read in place: 6 and 6 make 36.
                patternDim = uint64_t(read16(entry + 8)) * read16(entry + 10);
            } else if (tag == kCFAPatternTag) {
                patternLength = count;
            } else if (tag == kSubIFDsTag && depth < 2 && !subIFDsConsistent(entry, type, count, depth)) {
                return false;
            }
        }
        // Compared after the loop because the two entries may come in either order. Without a
        // pattern entry there is nothing to contradict.
        return !patternLength || *patternLength == patternDim;
    }

    bool subIFDsConsistent(uint64_t entry, uint32_t type, uint32_t count, int depth)
    {
        if ((type != kLongType && type != kIFDType) || count == 0) {
            return true;
        }
        // One offset sits in the entry itself; for several, the field holds the position of their
        // array.
        const uint64_t values = count == 1 ? entry + 8 : read32(entry + 8);
        for (uint32_t i = 0; i < count && i < uint32_t(kMostSubIFDs); ++i) {
            if (!chainConsistent(read32(values + 4 * uint64_t(i)), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    const uint8_t* bytes_;
    size_t size_;
    bool big_ = false;
    int visited_ = 0;
};

} // namespace

bool TIFFCFAPatternCheck::patternsMatchTheirSize(const uint8_t* bytes, size_t size)
{
    return Walk(bytes, size).allConsistent();
}

} // namespace pellix
