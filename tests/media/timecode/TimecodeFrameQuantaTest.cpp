/*
 * Checks the conversions between a frame number and an hours, minutes, seconds and frames label,
 * with and without drop-frame counting. Two tests run tables of worked values, one in each
 * direction; another takes numbers to labels and back at each rate of the shared table and
 * compares a second conversion function on the way. In the options, 1 selects drop frame, 2 wraps
 * at 24 hours, and 4 added to 2 lets a negative time stand. A negative time carries 0x80 in its
 * minutes.
 */
#include "media/timecode/TimecodeFrameQuanta.h"

#include "TimecodeRates.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace pellix;

namespace {

std::vector<int> fieldsOf(const CVSMPTETime& t)
{
    return {t.hours, t.minutes, t.seconds, t.frames};
}

CVSMPTETime timeOf(int h, int m, int s, int f)
{
    CVSMPTETime t;
    t.hours = int16_t(h);
    t.minutes = int16_t(m);
    t.seconds = int16_t(s);
    t.frames = int16_t(f);
    return t;
}

} // namespace

TEST(TimecodeFrameQuanta, TimeOfFrameNumber)
{
    struct Case {
        int64_t frame;
        int32_t quanta;
        uint32_t options;
        std::vector<int> fields;
    };
    // Drop frame at 30 skips labels 0 and 1 of each minute except every tenth, so ten minutes hold
    // 10 * 1800 - 9 * 2 = 17982 frames. At 60 it skips four: five minutes hold 3600 + 4 * 3596 =
    // 17984.
    const Case cases[] = {
            {-1, 30, 0, {0, 0x80, 0, 1}},
            {-1, 30, 2, {23, 59, 59, 29}}, // wraps back from midnight
            {-1, 30, 6, {0, 0x80, 0, 1}},  // negative times allowed: keeps the sign
            {-1, 30, 3, {23, 59, 59, 29}},
            {-1800, 30, 3, {23, 58, 59, 28}},
            {1800, 30, 1, {0, 1, 0, 2}},
            {17982, 30, 1, {0, 10, 0, 0}},
            {17984, 60, 1, {0, 5, 0, 4}},
            {25 * 86400 + 26, 25, 2, {0, 0, 1, 1}},
            {25 * 86400 + 26, 25, 0, {24, 0, 1, 1}},
            {90061, 0x10019, 0, {1, 0, 2, 11}}, // only the low 16 bits of the quanta count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const CVSMPTETime t = timecodeForFrameNumberUsingFrameQuanta(c.frame, c.quanta, c.options);
        EXPECT_EQ(fieldsOf(t), c.fields);
        EXPECT_EQ(t.flags, 1u);
        EXPECT_EQ(t.type, 0u);
    }
    // The magnitude of this number does not fit in int64_t; the hours must stop at the 16-bit
    // limit and the sign must survive.
    const CVSMPTETime extreme =
            timecodeForFrameNumberUsingFrameQuanta(std::numeric_limits<int64_t>::min(), 30, 1);
    EXPECT_EQ(extreme.hours, std::numeric_limits<int16_t>::max());
    EXPECT_NE(extreme.minutes & 0x80, 0);
}

TEST(TimecodeFrameQuanta, FrameNumberOfTime)
{
    struct Case {
        std::vector<int> fields;
        int32_t quanta;
        uint32_t options;
        int64_t frame;
    };
    // A skipped label has no frame of its own and gives the last frame before it: 0:01:00 frames 0
    // and 1 both give 1799.
    const Case cases[] = {
            {{0, 1, 0, 0}, 30, 1, 1799},
            {{0, 1, 0, 1}, 30, 1, 1799},
            {{0, 1, 0, 2}, 30, 1, 1800},
            {{0, 10, 0, 0}, 30, 1, 17982},
            {{0, 1, 0, 3}, 60, 1, 3599},
            {{0, 1, 0, 4}, 60, 1, 3600},
            {{0, 5, 0, 4}, 60, 1, 17984},
            {{0, 0x81, 0, 2}, 30, 1, -1800},
            {{0, 0x80, 0, 1}, 30, 0, -1},
            {{9000, 0, 0, 0}, 60, 0, int64_t(9000) * 3600 * 60}, // no 32-bit overflow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(frameNumberForTimecodeUsingFrameQuanta(
                          timeOf(c.fields[0], c.fields[1], c.fields[2], c.fields[3]), c.quanta, c.options),
                  c.frame);
    }
}

TEST(TimecodeFrameQuanta, RoundTripsAtEveryRate)
{
    for (const auto& rate : test::timecodeRates())
        for (uint32_t options : {0u, 1u}) {
            SCOPED_TRACE(rate.name);
            const int32_t q = int32_t(rate.whole);
            // Single steps cross the ten-minute mark at 30 drop frame (17982); long strides then
            // run to 30 hours, past a day.
            for (int64_t n = -20000; n < 3 * 36000 * q; n += (n > 20000 ? 7919 : 1)) {
                const CVSMPTETime t = timecodeForFrameNumberUsingFrameQuanta(n, q, options | 4);
                ASSERT_EQ(frameNumberForTimecodeUsingFrameQuanta(t, q, options), n);
                if (n >= 0) {
                    // Flags are not compared: without drop frame this function leaves them 0, the
                    // other sets 1.
                    ASSERT_EQ(fieldsOf(smpteTimecodeStructureFromFrameNumber(uint64_t(n), uint32_t(q),
                                                                             options)),
                              fieldsOf(t));
                }
            }
        }
}

TEST(TimecodeFrameQuanta, StructureFromFrameNumberSkipsLabelsAtEveryMinute)
{
    const CVSMPTETime t = smpteTimecodeStructureFromFrameNumber(3598, 30, true);
    EXPECT_EQ(fieldsOf(t), (std::vector<int>{0, 2, 0, 2}));
    EXPECT_EQ(t.flags, 1u);
    EXPECT_EQ(smpteTimecodeStructureFromFrameNumber(3598, 30, false).flags, 0u);
}

TEST(TimecodeFrameQuanta, ZeroQuantaFailsCleanly)
{
    LogCapture log;
    EXPECT_EQ(timecodeForFrameNumberUsingFrameQuanta(100, 0x10000, 1).flags, 0u);
    EXPECT_EQ(frameNumberForTimecodeUsingFrameQuanta(timeOf(1, 2, 3, 4), 0, 1), 0);
    // A negative count is refused although its low 16 bits are not zero.
    EXPECT_EQ(frameNumberForTimecodeUsingFrameQuanta(timeOf(1, 2, 3, 4), -30, 1), 0);
    EXPECT_EQ(smpteTimecodeStructureFromFrameNumber(100, 0, true).flags, 0u);
    // Frame number 0 is also a valid answer, so the log line from each failed call is what tells
    // them apart.
    EXPECT_EQ(log.lines().size(), 4u);
}
