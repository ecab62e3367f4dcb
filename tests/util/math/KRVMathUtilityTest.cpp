/*
 * Checks the integer helpers for powers of two, squares and cubes by table, with most weight on
 * the limits of 64 bits and on values next to an exact answer.
 */
#include "util/math/KRVMathUtility.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pellix {
namespace {

constexpr uint64_t kMax = UINT64_MAX;

TEST(KRVMathUtility, PowersOfTwo)
{
    struct Case {
        // The power is the smallest exponent whose power of two is not below n: 17 gives 5 and 32.
        // Zero gives exponent 0 and number 1. Above 2^63 the exponent is 64 and the number, which
        // no longer fits, is 0.
        uint64_t n, power, number;
        bool isPower;
    };
    const Case cases[] = {
            {0, 0, 1, false},
            {1, 0, 1, true},
            {2, 1, 2, true},
            {3, 2, 4, false},
            {17, 5, 32, false},
            {64, 6, 64, true},
            {65, 7, 128, false},
            {uint64_t{1} << 63, 63, uint64_t{1} << 63, true},
            {(uint64_t{1} << 63) + 1, 64, 0, false}, // no 64-bit power of two above it
            {kMax, 64, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(c.n), c.power);
        EXPECT_EQ(KRVMathUtility::nearestInclusiveBaseTwoNumberForInteger(c.n), c.number);
        EXPECT_EQ(KRVMathUtility::integerIsPowerOfTwo(c.n), c.isPower);
    }
}

TEST(KRVMathUtility, SquaresAndCubes)
{
    struct Case {
        uint64_t n;
        bool square, cube;
        // The root is rounded to the nearest integer, so it is exact only where cube is true. For
        // kMax it is 2642246, whose own cube does not fit in 64 bits. Squares near the top lie
        // beyond 2^53, where a double cannot tell neighbouring integers apart.
        uint64_t cubeRoot;
    };
    const Case cases[] = {
            {0, true, false, 0},
            {1, true, true, 1},
            {2, false, false, 1},
            {35937, false, true, 33}, // 33³
            {35936, false, false, 33},
            {35938, false, false, 33},
            {39304, false, true, 34},  // 34³: 35937 + 3367, so the midpoint decides
            {37595, false, false, 33}, // below (33.5)³ = 37595.375
            {37596, false, false, 34},
            {4294967296, true, false, 1625},
            {18446744065119617025ull, true, false, 2642246}, // (2^32 - 1)²
            {18446744065119617024ull, false, false, 2642246},
            {9223358842721533951ull, false, true, 2097151}, // (2^21 - 1)³
            {kMax, false, false, 2642246},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(KRVMathUtility::integerIsPerfectSquare(c.n), c.square);
        EXPECT_EQ(KRVMathUtility::integerIsPerfectCube(c.n), c.cube);
        EXPECT_EQ(KRVMathUtility::cubeRootOfInteger(c.n), c.cubeRoot);
    }
}

} // namespace
} // namespace pellix
