/*
 * Checks the value that serves both as a time base and as a point in time: seconds over clockTicks
 * plus flags. Builders come first, then conversion from floating-point seconds, the search for a
 * base that two others share, and the exchange with CMTime. Zero clockTicks lead to an invalid
 * value, and results that do not fit are either saturated or returned as invalid.
 */
#include "media/time/AVMSecondsPerClockTicks.h"

#include "media/time/AVMTimePrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace pellix {
namespace {

constexpr uint64_t kTicksMax = UINT64_MAX;

TEST(AVMSecondsPerClockTicks, BuildersMarkValidityFromClockTicks)
{
    EXPECT_TRUE(AVMTimeIsInvalid(AVMTimeBaseMake(1, 0)));
    EXPECT_EQ(AVMTimeBaseMake(1, 600), (AVMSecondsPerClockTicks{1, 600, kAVMTimeFlagValid}));
    // The plain maker leaves the flags at 0 even for usable ticks, unlike the builders around it.
    EXPECT_EQ(AVMSecondsPerClockTicksMake(1, 600).flags, 0u);
    EXPECT_EQ(AVMTimeMake(5, 25), (AVMSecondsPerClockTicks{5, 25, 1}));
    EXPECT_EQ(AVMTimePointMake(5, 0), (AVMSecondsPerClockTicks{5, 0, 0}));
    EXPECT_EQ(AVMTimeMakeWithRatio({1001, 30000}), (AVMSecondsPerClockTicks{1001, 30000, 1}));
    EXPECT_EQ(AVMTimeBaseMakeWithSecondsPerClockTicks(kAVMIndefiniteTime), kAVMIndefiniteTime);
    EXPECT_EQ(kAVMUniversalTimeBase, (AVMSecondsPerClockTicks{1, 1000000, 1}));
    EXPECT_TRUE(AVMTimeIsValid(kAVMIndefiniteTime));
    EXPECT_TRUE(AVMTimeIsInvalid(kAVMInvalidTime));
    // Equality of bases ignores the flags and compares the fields as written, so 1/600 and 2/1200
    // differ.
    EXPECT_TRUE(AVMTimeBasesAreEqual({1, 600, 0}, {1, 600, 1}));
    EXPECT_FALSE(AVMTimeBasesAreEqual({1, 600, 1}, {2, 1200, 1}));
}

TEST(AVMSecondsPerClockTicks, TimeFromSecondsIsGuarded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        AVMSecondsPerClockTicks base;
        uint64_t value;
    };
    const Case cases[] = {
            {2.5, {1, 600, 1}, 1500},       {1.0, {1001, 30000, 1}, 29}, // 29.97 ticks, truncated
            {1.0, {0, 600, 1}, 0},                                       // zero seconds: no division
            {-1.0, {1, 600, 1}, 0},         {nan, {1, 600, 1}, 0},
            {1e30, {1, 600, 1}, kTicksMax}, // saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const AVMSecondsPerClockTicks t = AVMTimeMakeFromSeconds(c.seconds, c.base);
        // The seconds field carries the tick count, seconds × clockTicks / base.seconds: 1.0 ×
        // 30000 / 1001 is 29.97 and is cut to 29.
        EXPECT_EQ(t.seconds, c.value);
        EXPECT_EQ(t.clockTicks, c.base.clockTicks);
        EXPECT_TRUE(AVMTimeIsValid(t));
    }
    EXPECT_TRUE(AVMTimeIsInvalid(AVMTimeMakeFromSeconds(1.0, {1, 0, 1})));
}

TEST(AVMSecondsPerClockTicks, SmallestCommonTimeBase)
{
    struct Case {
        AVMSecondsPerClockTicks a, b, expected;
    };
    // The expected base follows from bringing both to the same seconds and then their ticks to a
    // common multiple: 1001/30000 and 1/25 become 1001/30000 and 1001/25025, and lcm(30000, 25025)
    // is 30030000. kTicksMax and kTicksMax - 1 share no factor, so their multiple cannot fit.
    const Case cases[] = {
            {{1, 600, 1}, {1, 1000, 1}, {1, 3000, 1}},
            {{1001, 30000, 1}, {1, 25, 1}, {1001, 30000 * 1001, 1}},
            {{1, 600, 1}, {1, 600, 0}, {1, 600, 1}},
            {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}},     // no ticks: invalid
            {{0, 600, 1}, {1, 25, 0}, {1, 25, 1}}, // zero seconds take no part
            {{0, 600, 1}, {0, 25, 1}, kAVMInvalidTime},
            {{1, kTicksMax, 1}, {1, kTicksMax - 1, 1}, kAVMInvalidTime}, // common base beyond 64 bits
            {{kTicksMax, 1, 1}, {kTicksMax - 1, 1, 1}, kAVMInvalidTime},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.seconds << "/" << c.a.clockTicks << " & " << c.b.seconds << "/"
                                        << c.b.clockTicks);
        EXPECT_EQ(AVMTimeBaseMakeSmallestCommonTimeBase(c.a, c.b), c.expected);
    }
}

TEST(AVMSecondsPerClockTicks, CMTimeConversions)
{
    EXPECT_EQ(AVMTimeBaseMakeFromCMTime(CMTimeMake(1001, 30000)), (AVMSecondsPerClockTicks{1001, 30000, 1}));
    EXPECT_TRUE(AVMTimeIsInvalid(AVMTimeBaseMakeFromCMTime(CMTimeMake(5, 0))));
    const CMTime t = AVMTimeBaseMakeCMTime({1001, 30000, 1});
    EXPECT_EQ(t.value, 1001);
    EXPECT_EQ(t.timescale, 30000);
    EXPECT_EQ(t.flags, kCMTimeFlags_Valid);
    // 1.5 × 600 is 900. A value too large stops at INT64_MAX, and a zero timescale leaves the
    // flags clear.
    EXPECT_EQ(CMTimeMakeWithSeconds(1.5, 600).value, 900);
    EXPECT_EQ(CMTimeMakeWithSeconds(1e300, 600).value, INT64_MAX);
    EXPECT_EQ(CMTimeMakeWithSeconds(1.0, 0).flags, 0u);
}

} // namespace
} // namespace pellix
