// The byte scan behind the TIFF directory check.
#include "readers/framefolder/development/TIFFDirectoryCheck.h"

#include <cstring>

namespace pellix {

namespace {

constexpr uint32_t kCFARepeatPatternDimTag = 33421;
constexpr uint32_t kCFAPatternTag = 33422;
constexpr uint32_t kKodakCFAPatternTag = 64777;
constexpr uint32_t kShortType = 3;
constexpr uint32_t kEntryBytes = 12;

// One pass over the file for the count 36 in either byte order (found the quick way: frame files
// are large); each place is looked at as the count of an entry in that order.
class Scan {
public:
    Scan(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Whether every 36-place pattern entry follows a 6 x 6 repeat size entry.
    bool patternsHaveTheirSize() const
    {
        for (size_t from = 0; from < size_;) {
            const void* found = std::memchr(bytes_ + from, kCount, size_ - from);
            if (!found) {
                return true;
            }
            const auto at = size_t(static_cast<const uint8_t*>(found) - bytes_);
            // Little-endian: 36 0 0 0, the entry 4 bytes before; big-endian: 0 0 0 36, 7 before.
            if ((at >= 4 && zeros(at + 1) && unsafeEntry(at - 4, false)) ||
                (at >= 7 && zeros(at - 3) && unsafeEntry(at - 7, true))) {
                return false;
            }
            from = at + 1;
        }
        return true;
    }

private:
    static constexpr uint8_t kCount = 36;

    bool zeros(size_t at) const
    {
        return at + 3 <= size_ && !bytes_[at] && !bytes_[at + 1] && !bytes_[at + 2];
    }

    uint32_t read(size_t at, int bytes, bool big) const
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | bytes_[at + size_t(big ? i : bytes - 1 - i)];
        }
        return value;
    }

    // A 36-place pattern entry at `at` that does not follow a 6 x 6 repeat size entry.
    bool unsafeEntry(size_t at, bool big) const
    {
        const uint32_t tag = read(at, 2, big);
        if (at + kEntryBytes > size_ || (tag != kCFAPatternTag && tag != kKodakCFAPatternTag)) {
            return false;
        }
        if (at < kEntryBytes) {
            return true;
        }
        const size_t size = at - kEntryBytes;
        return !(read(size, 2, big) == kCFARepeatPatternDimTag && read(size + 2, 2, big) == kShortType &&
                 read(size + 4, 4, big) == 2 && read(size + 8, 2, big) == 6 && read(size + 10, 2, big) == 6);
    }

    const uint8_t* bytes_;
    size_t size_;
};

} // namespace

bool TIFFDirectoryCheck::safeForLibRaw(const uint8_t* bytes, size_t size)
{
    const bool tiff = size >= 4 && bytes[0] == bytes[1] && (bytes[0] == 'I' || bytes[0] == 'M');
    if (!tiff) {
        return true;
    }
    return Scan(bytes, size).patternsHaveTheirSize();
}

} // namespace pellix
