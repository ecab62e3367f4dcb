// Integer questions about powers of two, squares and cubes, used to size and check look-up
// tables. Stateless class operations on unsigned 64-bit integers.
#pragma once

#include <cstdint>

namespace pellix {

class KRVMathUtility {
public:
    KRVMathUtility() = delete;

    // The smallest e >= 0 with 2^e >= n (0 for n of 0 or 1; 64 for n above 2^63).
    static uint64_t nearestInclusiveBaseTwoPowerForInteger(uint64_t n);
    // n when it is a power of two, else the smallest power of two above n (0 gives 1).
    // 0 when that power does not fit 64 bits (n above 2^63).
    static uint64_t nearestInclusiveBaseTwoNumberForInteger(uint64_t n);
    // n != 0 with exactly one bit set.
    static bool integerIsPowerOfTwo(uint64_t n);
    // 0 is a perfect square; exact over the whole 64-bit range.
    static bool integerIsPerfectSquare(uint64_t n);
    // 0 is not a perfect cube; exact over the whole 64-bit range.
    static bool integerIsPerfectCube(uint64_t n);
    // The cube root rounded to the nearest integer (33³ and 33³ + 1 both give 33).
    static uint64_t cubeRootOfInteger(uint64_t n);
};

} // namespace pellix
