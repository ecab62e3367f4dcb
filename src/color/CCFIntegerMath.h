// Integer questions the colour tables ask: powers of two, perfect cubes, cube roots.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace pellix {

struct CCFIntegerMath {
    // Smallest e >= 0 with 2^e >= n (0 for n of 0 or 1).
    static uint64_t nearestInclusiveBaseTwoPowerForInteger(uint64_t n)
    {
        return n <= 1 ? 0 : static_cast<uint64_t>(std::bit_width(n - 1));
    }
    static bool integerIsPowerOfTwo(uint64_t n) { return std::has_single_bit(n); }
    static uint64_t cubeRootOfInteger(uint64_t n)
    {
        return static_cast<uint64_t>(std::llround(std::cbrt(static_cast<long double>(n))));
    }
    static bool integerIsPerfectCube(uint64_t n)
    {
        const uint64_t r = cubeRootOfInteger(n);
        return n != 0 && r < (uint64_t{1} << 21) && r * r * r == n;
    }
};

} // namespace pellix
