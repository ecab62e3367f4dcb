/*
 * Checks ranges held as a start and a duration, both counted in ticks of one time base. They are
 * rescaled to other bases, turned into seconds and end points, and exchanged with floating-point
 * seconds and CMTime ranges. Exact integer expectations show where fractions are cut off, and wide
 * values show that intermediate products may pass 64 bits without spoiling a result that fits.
 */
#include "media/time/AVMTimeRange.h"

#include "media/time/AVMTimePrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pellix {
namespace {

constexpr uint64_t kRangeMax = UINT64_MAX;
constexpr AVMSecondsPerClockTicks kRange600{1, 600, 1};
constexpr AVMSecondsPerClockTicks kNtsc{1001, 30000, 1};

TEST(AVMTimeRange, ScaledToTimeBase)
{
    struct Case {
        AVMTimeRange range;
        AVMSecondsPerClockTicks target;
        uint64_t start, duration;
    };
    // A value scales by ticks × base seconds × target ticks / (base ticks × target seconds). One
    // second is 29.97 ticks of kNtsc and becomes 29, two seconds become 59. Start and duration are
    // cut separately, so the scaled end is 88 although three seconds hold 89 whole ticks.
    const Case cases[] = {
            {{kRange600, 600, 1200}, {1, 1000, 1}, 1000, 2000},
            {{{1, 25, 1}, 25, 50}, kNtsc, 29, 59}, // truncated
            {{kNtsc, 30000, 1}, kAVMUniversalTimeBase, 1001000000, 33366},
            // 29.97 ticks in microseconds where tick × 1001 × 10^6 leaves 64 bits on the way.
            {{kNtsc, uint64_t{1} << 40, 3}, kAVMUniversalTimeBase, 36687037980125866, 100100},
            // Values near 2^63 stay exact while the result fits, then saturate.
            {{{1, 2, 1}, uint64_t{1} << 63, 3}, {1, 1, 0}, uint64_t{1} << 62, 1},
            {{{1, 1, 1}, uint64_t{1} << 63, 1}, {1, 4, 1}, kRangeMax, 4},
            {{kRange600, 600, 600}, {0, 1000, 1}, 0, 0}, // target seconds 0: undefined, 0
            {{{1, 0, 0}, 600, 600}, {1, 1000, 1}, 0, 0}, // range without ticks: 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.start << " in " << c.range.timeBase.seconds << "/"
                                        << c.range.timeBase.clockTicks);
        const AVMTimeRange r = AVMTimeRangeScaledToTimeBase(c.range, c.target);
        EXPECT_EQ(r.timeBase, c.target);
        EXPECT_EQ(r.start, c.start);
        EXPECT_EQ(r.duration, c.duration);
        // The mapping must keep the source range untouched and hold the same scaled range as the
        // direct call.
        const AVMTimeRangeMapping m = AVMTimeRangeMappingMakeFromTimeRange(c.range, c.target);
        EXPECT_EQ(m.originalRange, c.range);
        EXPECT_EQ(m.mappedRange, r);
    }
}

TEST(AVMTimeRange, SecondsAndPoints)
{
    EXPECT_EQ(AVMTimeRangeSecondsRepresented({kRange600, 0, 1800}), 3.0);
    EXPECT_EQ(AVMTimeRangeSecondsRepresented({kNtsc, 0, 30000}), 1001.0);
    EXPECT_EQ(AVMTimeRangeSecondsRepresented({{1, 0, 0}, 0, 30000}), 0.0);

    // Products that fit keep the clockTicks of the range and are not reduced: 3 × 1001 stays
    // 3003/30000. The out point is (3 + 2) × 1001 = 5005.
    EXPECT_EQ(AVMTimeRangeInTime({kNtsc, 3, 2}), (AVMSecondsPerClockTicks{3003, 30000, 1}));
    EXPECT_EQ(AVMTimeRangeOutTime({kNtsc, 3, 2}), (AVMSecondsPerClockTicks{5005, 30000, 1}));
    EXPECT_EQ(AVMTimeRangeInTime({{1, 0, 0}, 3, 2}), (AVMSecondsPerClockTicks{3, 0, 0}));
    // A product beyond 64 bits is carried as the same point over fewer ticks.
    EXPECT_EQ(AVMTimeRangeInTime({{uint64_t{1} << 40, uint64_t{1} << 30, 1}, uint64_t{1} << 40, 0}),
              (AVMSecondsPerClockTicks{uint64_t{1} << 50, 1, 1}));
    // start + duration past 2^64 does not wrap.
    const AVMSecondsPerClockTicks out = AVMTimeRangeOutTime({{1, 2, 1}, kRangeMax, 1});
    // The end is 2^64 half seconds, one more than the field can hold, so it is expected as 2^63
    // over 1.
    EXPECT_EQ(out.seconds, uint64_t{1} << 63);
    EXPECT_EQ(out.clockTicks, 1u);
}

TEST(AVMTimeRange, FromSeconds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(AVMTimeRangeMakeFromSeconds(1.5, 2.0, kRange600), (AVMTimeRange{kRange600, 900, 1200}));
    EXPECT_EQ(AVMTimeRangeMakeFromSeconds(1.0, 1.0, kNtsc), (AVMTimeRange{kNtsc, 29, 29}));
    EXPECT_EQ(AVMTimeRangeMakeFromSeconds(1.0, 1.0, {0, 600, 1}), (AVMTimeRange{{0, 600, 1}, 0, 0}));
    // Negative and NaN seconds become 0 ticks.
    EXPECT_EQ(AVMTimeRangeMakeFromSeconds(-3.0, nan, kRange600), (AVMTimeRange{kRange600, 0, 0}));
    EXPECT_EQ(AVMTimeRangeMake(5, 6, kRange600), (AVMTimeRange{kRange600, 5, 6}));
}

TEST(AVMTimeRange, FromCMTimeRange)
{
    struct Case {
        CMTime start, duration;
        AVMTimeRange expected;
    };
    // The two timescales meet at their least common multiple: 1/600 and 1/1000 become 5 and 3
    // ticks of 1/3000. A part with a zero or negative timescale has no say in the base and counts
    // as 0, and a negative value is raised to 0. If neither part is usable, the base has zero
    // clockTicks.
    const Case cases[] = {
            {CMTimeMake(1, 600), CMTimeMake(1, 1000), {{1, 3000, 1}, 5, 3}},
            {CMTimeMake(25, 600), CMTimeMake(50, 600), {{1, 600, 1}, 25, 50}},
            // Coprime scales near 2^31: the common scale needs 64 bits.
            {CMTimeMake(1, 2147483647),
             CMTimeMake(1, 2147483646),
             {{1, 4611686011984936962ull, 1}, 2147483646, 2147483647}},
            {CMTimeMake(7, 0), CMTimeMake(3, 1000), {{1, 1000, 1}, 0, 3}}, // invalid start counts as 0
            {CMTimeMake(-7, 600), CMTimeMake(3, -600), {{1, 600, 1}, 0, 0}},
            {CMTimeMake(7, 0), CMTimeMake(3, 0), {{1, 0, 0}, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start.value << "/" << c.start.timescale << " + "
                                        << c.duration.value << "/" << c.duration.timescale);
        EXPECT_EQ(AVMTimeRangeMakeFromCMTimeRange(CMTimeRangeMake(c.start, c.duration)), c.expected);
    }
}

TEST(AVMTimeRange, ToCMTimeRange)
{
    const CMTimeRange r = AVMTimeRangeMakeCMTimeRange({kNtsc, 3, 2});
    EXPECT_EQ(r.start.value, 3003);
    EXPECT_EQ(r.start.timescale, 30000);
    EXPECT_EQ(r.duration.value, 2002);
    // 2 × kRangeMax does not fit the signed value, so it stops at INT64_MAX.
    EXPECT_EQ(AVMTimeRangeMakeCMTimeRange({{2, 600, 1}, kRangeMax, 0}).start.value, INT64_MAX);
}

} // namespace
} // namespace pellix
