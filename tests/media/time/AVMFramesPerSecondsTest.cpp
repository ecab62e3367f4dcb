/*
 * Checks the arithmetic that links a frame rate, held as frames over real and nominal seconds,
 * with a time base of seconds over clock ticks. Tables of inputs run through the conversion
 * functions, and the results are compared exactly. Where several functions answer the same
 * question, one row drives them together so that they cannot drift apart. The tests share just the
 * constants below, so their order does not matter.
 */
#include "media/time/AVMFramesPerSeconds.h"

#include "media/time/AVMTimePrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pellix {
namespace {

constexpr uint64_t kFramesMax = UINT64_MAX;
constexpr AVMSecondsPerClockTicks k600{1, 600, 1};
constexpr AVMFramesPerSeconds k24{24000, 1000, 1000};
// Real seconds are 1000 and nominal seconds 1001, so a conversion sees 30 frames per second
// through the real field and 29.97 through the nominal one.
constexpr AVMFramesPerSeconds kFps2997{30000, 1000, 1001};

TEST(AVMFramesPerSeconds, Makers)
{
    EXPECT_EQ(AVMFramesPerSecondsMake(30000, 1001), kFps2997);
    EXPECT_EQ(AVMFramesPerSecondsMake(25000, 1000), (AVMFramesPerSeconds{25000, 1000, 1000}));
    EXPECT_EQ(AVMFramesPerSecondsMakeWithRealAndNominal(1, 2, 3), (AVMFramesPerSeconds{1, 2, 3}));
    struct Case {
        AVMVideoFrameRate code;
        AVMFramesPerSeconds fps;
    };
    const Case cases[] = {
            {0x4501E, kFps2997},
            {0x40018, k24},
            {0x4001E | 0x2000, {30000, 1000, 1001}}, // drop-frame bit alone also counts here
            {0x14303C, {60000, 1000, 1001}},
            {0, {0, 1000, 1000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVMFramesPerSecondsMakeWithFrameRate(c.code), c.fps) << std::hex << c.code;
    EXPECT_TRUE(AVMFramesPerSecondsIsValid(kFps2997));
    // One zero denominator, here the nominal seconds, is enough to make a rate invalid.
    EXPECT_FALSE(AVMFramesPerSecondsIsValid({30000, 1000, 0}));
    EXPECT_EQ(kAVMFpsGlobal, (AVMFramesPerSeconds{600000, 1000, 1000}));
}

TEST(AVMFramesPerSeconds, TicksPerFrame)
{
    struct Case {
        bool nominal;
        AVMSecondsPerClockTicks base;
        AVMFramesPerSeconds fps;
        AVMRatio ticks;
    };
    // A frame lasts seconds/frames, and dividing that by the length of a tick gives the ratio. At
    // 1/600 s the nominal 29.97 row is 600 × 1001 / 30000 = 20.02, or 1001/50, while the real one
    // is 600 × 1000 / 30000 = 20. A zero in a term that the calculation uses gives 1/1.
    const Case cases[] = {
            {false, k600, k24, {25, 1}},
            {true, k600, kFps2997, {1001, 50}},
            {false, k600, kFps2997, {20, 1}},
            {false, {1000, 600000, 1}, kAVMFpsGlobal, {1, 1}},
            {false, kAVMUniversalTimeBase, {23976, 1000, 1000}, {125000000, 2997}},
            {false, k600, {0, 1000, 1000}, {1, 1}}, // zero rate
            {false, k600, {24000, 0, 1000}, {1, 1}},
            {true, k600, {24000, 1000, 0}, {1, 1}},
            {false, {0, 600, 1}, k24, {1, 1}}, // zero time base
            {false, {1, 0, 0}, k24, {1, 1}},
            // Products beyond 64 bits reduce exactly.
            {false,
             {uint64_t{1} << 40, uint64_t{1} << 50, 1},
             {uint64_t{1} << 40, uint64_t{1} << 40, 1},
             {1024, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps.frames << "/" << c.fps.realSeconds << " in "
                                        << c.base.seconds << "/" << c.base.clockTicks);
        EXPECT_EQ(AVMTimeBasesPerFrame(c.nominal, c.base, c.fps), c.ticks);
        EXPECT_EQ(AVMTimeBasesPerFrameFromTimeBaseAndFramesPerSeconds(c.nominal, c.base, c.fps), c.ticks);
        // The boolean and the two named functions must choose the same seconds field: nominal for
        // true, real for false.
        EXPECT_EQ((c.nominal ? AVMTimeBasesPerNominalFrame : AVMTimeBasesPerRealFrame)(c.base, c.fps),
                  c.ticks);
    }
}

TEST(AVMFramesPerSeconds, TimeBaseAndRateFromTicksPerFrame)
{
    // One frame = 1001/50 ticks of the returned base at the nominal 29.97 rate: the 1/600 s clock.
    EXPECT_EQ(AVMTimeBaseFromTimeBasesPerFrameAndFramesPerSeconds({1001, 50}, true, kFps2997),
              (AVMSecondsPerClockTicks{1, 600, 1}));
    EXPECT_EQ(AVMTimeBaseFromTimeBasesPerFrameAndFramesPerSeconds({1, 1}, false, k24),
              (AVMSecondsPerClockTicks{1, 24, 1}));
    // No ticks per frame gives zero clockTicks with the valid flag clear; 0/0 and an all-zero rate
    // give kAVMInvalidTime.
    EXPECT_EQ(AVMTimeBaseFromTimeBasesPerFrameAndFramesPerSeconds({0, 1}, false, k24),
              (AVMSecondsPerClockTicks{1, 0, 0}));
    EXPECT_EQ(AVMTimeBaseFromTimeBasesPerFrameAndFramesPerSeconds({0, 0}, false, k24), kAVMInvalidTime);
    EXPECT_EQ(AVMTimeBaseFromTimeBasesPerFrameAndFramesPerSeconds({1, 1}, false, {0, 0, 0}), kAVMInvalidTime);

    // 600 × 50 frames over 1001 seconds is 30000/1001, and real seconds become 1000 here. The next
    // row stays at 600/25 instead of 24/1, while the last one, whose products pass 64 bits, comes
    // out reduced.
    EXPECT_EQ(AVMFramesPerSecondsFromTimeBase(k600, {1001, 50}), (AVMFramesPerSeconds{30000, 1000, 1001}));
    EXPECT_EQ(AVMFramesPerSecondsFromTimeBaseAndTimeBasesPerFrames(k600, {25, 1}),
              (AVMFramesPerSeconds{600, 25, 25}));
    EXPECT_EQ(AVMFramesPerSecondsFromTimeBase({kFramesMax, kFramesMax, 1}, {kFramesMax, kFramesMax}),
              (AVMFramesPerSeconds{1, 1, 1}));
}

TEST(AVMFramesPerSeconds, TicksPerFrameFromTimeStamps)
{
    struct Case {
        std::vector<uint64_t> stamps;
        AVMRatio ticks;
    };
    // The previous stamp starts as 0, so the first stamp itself counts as a difference. The result
    // is the sum of the distinct differences over their number: 5, 10, 20, 25 gives 5, 5, 10, 5,
    // hence 15/2. For kFramesMax then 1 the differences are kFramesMax and 2.
    const std::vector<Case> cases{
            {{10, 20, 30}, {10, 1}},
            {{0, 10, 20}, {10, 2}}, // the first difference, 0, is distinct
            {{1001, 2002, 3003, 4004}, {1001, 1}},
            {{5, 10, 20, 25}, {15, 2}}, // distinct differences 5 and 10
            {{}, {0, 0}},
            {{kFramesMax, 1}, {kFramesMax, 2}}, // a backward step wraps; the sum saturates
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVMTimeBasesPerFrameFromSeriesOfTimeStamps(c.stamps), c.ticks);
}

TEST(AVMFramesPerSeconds, FrameNumbers)
{
    struct Case {
        AVMTimeRange range;
        AVMFramesPerSeconds fps;
        uint64_t in, out, represented;
    };
    // The in and out numbers are the start and end of the range in frames at the real rate,
    // rounded down. Ticks 25 and 75 of 1/600 s are frames 1 and 3 at 24 fps; an end of 601 is
    // 24.04 and gives 24. In the saturating row the represented count stays kFramesMax, although
    // in and out are equal.
    const Case cases[] = {
            {{k600, 0, 601}, k24, 0, 24, 24},
            {{k600, 25, 50}, k24, 1, 3, 2},
            {{{1000, 600000, 1}, 7, 1}, kAVMFpsGlobal, 7, 8, 1}, // frame-index stamping
            // 29.97 ticks at the exact 29.97 rate: frame i stays frame i, however far in.
            {{{1001, 30000, 1}, (uint64_t{1} << 62) + 3, 1},
             {30000, 1001, 1001},
             (uint64_t{1} << 62) + 3,
             (uint64_t{1} << 62) + 4,
             1},
            {{{1001, 30000, 1}, 1000000000000, 1}, {30000, 1001, 1001}, 1000000000000, 1000000000001, 1},
            {{k600, kFramesMax, kFramesMax}, kAVMFpsGlobal, kFramesMax, kFramesMax, kFramesMax}, // saturates
            {{k600, 600, 600}, {24000, 0, 1000}, 0, 0, 0}, // zero real seconds
            {{{1, 0, 0}, 600, 600}, k24, 0, 0, 0},         // zero clockTicks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.start << "+" << c.range.duration);
        EXPECT_EQ(AVMFrameNumberForTimeRange(true, c.range, c.fps), c.in);
        EXPECT_EQ(AVMTimingInFrameNumberForTimeRange(c.range, c.fps), c.in);
        EXPECT_EQ(AVMFrameNumberForTimeRange(false, c.range, c.fps), c.out);
        EXPECT_EQ(AVMTimeRangeFramesRepresented(c.range, c.fps), c.represented);
        // This function is held to the number of frames in the range, not to the out number.
        EXPECT_EQ(AVMOutFrameNumberForTimeRange(c.range, c.fps), c.represented);
    }
}

TEST(AVMFramesPerSeconds, FrameNumberAtSecond)
{
    EXPECT_EQ(AVMTimingFrameNumberAtSecond(2.5, k24), 60u);
    EXPECT_EQ(AVMTimingFrameNumberAtSecond(1.0, {30000, 1001, 1001}), 29u);
    EXPECT_EQ(AVMTimingFrameNumberAtSecond(1.0, {24000, 0, 1000}), 0u);
    EXPECT_EQ(AVMTimingFrameNumberAtSecond(-1.0, k24), 0u);
    EXPECT_EQ(AVMTimingFrameNumberAtSecond(std::numeric_limits<double>::infinity(), k24), kFramesMax);
    EXPECT_EQ(abs_AVMFrameRate(-2.5), 2.5);
    EXPECT_EQ(abs_AVMFrameRate(2.5), 2.5);
}

} // namespace
} // namespace pellix
