// Checks the colour-filter pattern entries of a TIFF file's directories against the pattern size
// they declare, reading the raw entries themselves (an entry libtiff would drop as unreadable is
// still one LibRaw acts on).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellix {

class TIFFCFAPatternCheck {
public:
    // False when a directory of the file (the first directories' chain and their sub-directories)
    // holds a CFA pattern whose length is not the product of its repeat dimensions (2 x 2 when
    // none are given), or dimensions that are not two numbers: LibRaw's parse of such a pattern
    // reads far outside its tables. True for every other file, also for one that is no TIFF.
    static bool patternsMatchTheirSize(const uint8_t* bytes, size_t size);
};

} // namespace pellix
