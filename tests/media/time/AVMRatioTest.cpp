/*
 * Checks greatest common divisors, least common multiples and the makers that build, reduce or
 * divide out a ratio, including zeros and values at the top of 64 bits.
 */
#include "media/time/AVMRatio.h"

#include "media/time/AVMTimePrinters.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pellix {
namespace {

constexpr uint64_t kRatioMax = UINT64_MAX;

TEST(AVMRatio, GcdAndLcm)
{
    struct Case {
        uint64_t a, b, gcd, lcm;
    };
    // A single zero leaves the other value as both results: 7 and 0 give 7 and 7. For 2^62 and 3 ×
    // 2^61, dividing by the gcd 2^61 first leaves 2 × 3 × 2^61 = 3 × 2^62, which fits.
    const Case cases[] = {
            {0, 0, 0, 0},
            {7, 0, 7, 0},
            {0, 7, 7, 0},
            {600, 1000, 200, 3000},
            {1000, 600, 200, 3000},
            {1001, 30000, 1, 30030000},
            {25, 25, 25, 25},
            {1, kRatioMax, 1, kRatioMax},
            // a × b leaves 64 bits although the multiple fits: formed without the full product.
            {uint64_t{1} << 62, uint64_t{3} << 61, uint64_t{1} << 61, uint64_t{3} << 62},
            {kRatioMax, kRatioMax, kRatioMax, kRatioMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(gcd_AVMTiming(c.a, c.b), c.gcd);
        EXPECT_EQ(AVMGreatestCommonDivisor(c.a, c.b), c.gcd);
        EXPECT_EQ(lcm_AVMTiming(c.a, c.b), c.lcm);
        EXPECT_EQ(AVMLeastCommonMultiple(c.a, c.b), c.lcm);
    }
}

TEST(AVMRatio, MakersAndDivision)
{
    EXPECT_EQ(AVMTimeRatioMake(1001, 50), (AVMRatio{1001, 50}));
    EXPECT_EQ(AVMRationalMake(20, 40), (AVMRatio{20, 40}));
    // The gcd is 600, so 600600/30000 becomes 1001/50. 0/5 becomes 0/1, and 0/0, whose gcd is 0,
    // has to stay as it is.
    EXPECT_EQ(AVMRationalMakeSimplified(600600, 30000), (AVMRatio{1001, 50}));
    EXPECT_EQ(AVMRationalMakeSimplified(0, 5), (AVMRatio{0, 1}));
    EXPECT_EQ(AVMRationalMakeSimplified(0, 0), (AVMRatio{0, 0}));
    EXPECT_EQ(AVMTimeRatioMakeWithReduction(20, 40, false), (AVMRatio{20, 40}));
    EXPECT_EQ(AVMTimeRatioMakeWithReduction(20, 40, true), (AVMRatio{1, 2}));
    EXPECT_DOUBLE_EQ(AVMTimeRatioDivideOutRatio({1001, 50}), 20.02);
    // A zero denominator yields 0.0 rather than infinity.
    EXPECT_EQ(AVMTimeRatioDivideOutRatio({5, 0}), 0.0);
}

} // namespace
} // namespace pellix
