// Checks a TIFF file for the directory entries LibRaw's own parse of them is not safe on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellix {

class TIFFDirectoryCheck {
public:
    // False when the file holds an entry of a 36-place colour-filter pattern (tag 33422, or
    // 64777 as some cameras write it) that does not follow the 6 x 6 repeat size it needs (tag
    // 33421): LibRaw's parse of such an entry, wherever it meets one (in any directory, or in the
    // bytes it falls on after a pointer it cannot follow), never stops reading. Every byte of the
    // file is looked at, in both byte orders, since LibRaw may come upon the entry by any path.
    // True for every other file, also for one that is no TIFF.
    static bool safeForLibRaw(const uint8_t* bytes, size_t size);
};

} // namespace pellix
