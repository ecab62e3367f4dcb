// Colour codes of a table or a pixel: from table values, and between bit depths.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pellix {

struct CCFColorCode {
    // A table value as an unsigned code: truncated, negatives and NaN give 0, huge values saturate.
    static uint64_t codeFromValue(double value)
    {
        if (!(value > 0))
            return 0;
        if (value >= 18446744073709551615.0)
            return UINT64_MAX;
        return static_cast<uint64_t>(value);
    }

    // Largest code of a depth (0 to 32 bits).
    static uint64_t maximumCode(uint64_t depth) { return (uint64_t{1} << depth) - 1; }

    // A blended value at depth `from` as the nearest code of depth `to` (both 0 to 32).
    static uint64_t roundedCodeDepth(double value, uint64_t from, uint64_t to)
    {
        if (from == 0 || !(value > 0))
            return 0;
        const double scaled = std::round(value * static_cast<double>(maximumCode(to)) /
                                         static_cast<double>(maximumCode(from)));
        return std::min(static_cast<uint64_t>(std::min(scaled, 4294967295.0)), maximumCode(to));
    }

    // A code of `from` bits as a code of `to` bits (both 0 to 32): narrowing drops low bits,
    // widening repeats the top bits below the code, so the largest code stays the largest.
    static uint64_t convertCodeDepth(uint64_t code, uint64_t from, uint64_t to)
    {
        code = std::min(code, maximumCode(from));
        if (to <= from)
            return code >> (from - to);
        if (from == 0)
            return 0;
        if (to <= 2 * from) {
            const uint64_t shifted = code << (to - from);
            return shifted | (shifted >> from);
        }
        return (code * maximumCode(to) + maximumCode(from) / 2) / maximumCode(from);
    }
};

} // namespace pellix
