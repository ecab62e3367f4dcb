/*
 * Exercises the packed frame rate code and its conversions to and from frame counts with a
 * divisor, floating-point rates and CMTime. In the codes used here the low bits hold the nominal
 * frame count and the higher bits hold flags such as NTSC, drop-frame, progressive and half step,
 * so 0x4301E is 30 frames with three flags set. Later tests edit those bits, search the catalogue
 * for the nearest rate and read a code back as a dictionary. Most cases sit in tables, where a
 * trace names the failing row.
 */
#include "media/time/AVMFrameRate.h"

#include "media/time/AVMTimePrinters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace pellix {
namespace {

// The largest signed 64-bit value, used as a tolerance so wide that the nearest catalogue entry is
// taken however far off it is.
constexpr uint64_t kAnyDeviation = 0x7FFFFFFFFFFFFFFFull;

// The three numbers of a rate are frames, real seconds and nominal seconds, the latter two in
// thousandths. NTSC codes keep the rounded frame count and put 1001 in the last: 30000 / 1001 =
// 29.97.
TEST(AVMFrameRate, CodeToRate)
{
    struct Case {
        AVMVideoFrameRate code;
        AVMFramesPerSeconds fps;
        int32_t timescale;
    };
    const Case cases[] = {
            {0x4301E, {30000, 1000, 1001}, 1001},          // 29.97 drop-frame
            {0x4001E | 0x2000, {30000, 1000, 1000}, 1000}, // drop-frame bit alone is not NTSC here
            {0x45018, {24000, 1000, 1001}, 1001},          // 23.976
            {0x14503C, {60000, 1000, 1001}, 1001},         // 59.94
            {0x70019, {25000, 1000, 1000}, 1000},          {0, {0, 1000, 1000}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(AVMFrameRate::fpsForVideoFrameRate(c.code), c.fps);
        const CMTime t = AVMFrameRate::framesPerSecondsForFrameRate(c.code);
        // The CMTime carries a rate, not a duration: frames as the value and nominal seconds as
        // the timescale.
        EXPECT_EQ(t.value, static_cast<int64_t>(c.fps.frames));
        EXPECT_EQ(t.timescale, c.timescale);
        // This variant keeps a timescale of 1000 even for NTSC codes.
        EXPECT_EQ(AVMFrameRate::nonNTSCFramesPerSecondsForFrameRate(c.code).timescale, 1000);
    }
}

TEST(AVMFrameRate, RateToCode)
{
    struct Case {
        double rate;
        AVMVideoFrameRate code;
        AVMFramesPerSeconds fps;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A plain 29.97 gives 0x4501E, not the drop-frame code 0x4301E, since a number cannot say
    // which is meant. Whole 25 also picks up the PAL and SECAM flags. Zero, negative and NaN rates
    // all end up with no frames and just the progressive flag.
    const Case cases[] = {
            {23.976, 0x45018, {24000, 1000, 1001}}, {29.97, 0x4501E, {30000, 1000, 1001}},
            {59.94, 0x4503C, {60000, 1000, 1001}},  {25.0, 0x70019, {25000, 1000, 1000}},
            {24.0, 0x40018, {24000, 1000, 1000}},   {0.0, 0x40000, {0, 1000, 1000}},
            {-5.0, 0x40000, {0, 1000, 1000}},       {nan, 0x40000, {0, 1000, 1001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(AVMFrameRate::videoFrameRateFromFloatingPointRate(c.rate), c.code);
        EXPECT_EQ(AVMFrameRate::fpsForFloatingPointFrameRate(c.rate), c.fps);
    }

    struct FpsCase {
        AVMFramesPerSeconds fps;
        AVMVideoFrameRate code;
    };
    // 23.976 is recognised with either 1000 or 1001 real seconds. A zero in either seconds field
    // gives code 0, which differs from the 0x40000 that a zero floating-point rate gives.
    const FpsCase fpsCases[] = {
            {{30000, 1000, 1001}, 0x4501E}, {{25000, 1000, 1000}, 0x70019}, {{24000, 1000, 1000}, 0x40018},
            {{24000, 1001, 1001}, 0x45018}, {{24000, 0, 1000}, 0}, // zero seconds: no code
            {{24000, 1000, 0}, 0},
    };
    for (const FpsCase& c : fpsCases)
        EXPECT_EQ(AVMFrameRate::progressiveVideoFrameRateFromFramesPerSeconds(c.fps), c.code) << c.fps.frames;
}

TEST(AVMFrameRate, ScaleToThousandths)
{
    struct Case {
        AVMFramesPerSeconds in, out;
    };
    // Small divisors scale up and large ones scale down, so 60000 over 2000 becomes 30000 over
    // 1000. 2997 / 100 is close enough to 30000 / 1001 to become the exact NTSC form, while rates
    // already near a thousand, even 1003, stay as they are.
    const Case cases[] = {
            {{24, 1, 1}, {24000, 1000, 1000}},
            {{2997, 100, 100}, {30000, 1000, 1001}},
            {{60000, 2000, 2000}, {30000, 1000, 1000}},
            {{60000, 2002, 2002}, {30000, 1001, 1001}},
            {{30000, 1000, 1001}, {30000, 1000, 1001}},
            {{30000, 1000, 1003}, {30000, 1000, 1003}},
            {{24, 0, 1}, {24, 0, 1}}, // zero real seconds: unchanged
    };
    for (const Case& c : cases)
        EXPECT_EQ(AVMFrameRate::scaleFramesPerSecondsToThousandsOfSecondsPerFrame(c.in), c.out)
                << c.in.frames;
}

TEST(AVMFrameRate, BitTests)
{
    struct Case {
        AVMVideoFrameRate code;
        bool ntsc, drop, pal, secam, progressive, interlaced, halfStep, halfStepByDefault;
    };
    // The flags are mostly independent, with some turns: 0x8000 alone counts as PAL but not SECAM,
    // and 0x2000 counts as drop-frame here together with the NTSC bit. Half step by default holds
    // for the progressive codes of 48, 50 and 60 frames and for any code here with the half-step
    // bit, but not for 30 progressive or 60 interlaced.
    const Case cases[] = {
            {0x4003C, false, false, false, false, true, false, false, true},
            {0x4003C | 0x1000 | 0x4000, true, false, false, false, true, false, false, true},
            {0x8003C, false, false, false, false, false, true, false, false},
            {0x4001E, false, false, false, false, true, false, false, false},
            {0x70019, false, false, true, true, true, false, false, false},
            {0xB0019, false, false, true, true, false, true, false, false},
            {0x8000, false, false, true, false, false, false, false, false},
            {0x14303C, true, true, false, false, true, false, true, true},
            {0x40030, false, false, false, false, true, false, false, true},
            {0x40032, false, false, false, false, true, false, false, true},
            {0x100000, false, false, false, false, false, false, true, true},
            {0, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        EXPECT_EQ(AVMFrameRate::isNTSC(c.code), c.ntsc);
        EXPECT_EQ(AVMFrameRate::isDropframe(c.code), c.drop);
        EXPECT_EQ(AVMFrameRate::isPAL(c.code), c.pal);
        EXPECT_EQ(AVMFrameRate::isSecam(c.code), c.secam);
        EXPECT_EQ(AVMFrameRate::isProgressiveFrameRate(c.code), c.progressive);
        EXPECT_EQ(AVMFrameRate::isInterlacedFrameRate(c.code), c.interlaced);
        EXPECT_EQ(AVMFrameRate::isHalfStep(c.code), c.halfStep);
        EXPECT_EQ(AVMFrameRate::isPlaybackHalfStepByDefault(c.code), c.halfStepByDefault);
    }
    // Just 25 and its thousandfold form count; 2500 shows that other multiples do not.
    EXPECT_TRUE(AVMFrameRate::framesValueIsPal(25));
    EXPECT_TRUE(AVMFrameRate::framesValueIsPal(25000));
    EXPECT_FALSE(AVMFrameRate::framesValueIsPal(2500));
}

TEST(AVMFrameRate, BitEdits)
{
    // Halving sets the half-step bit and halves the frame count: 0x3C = 60 becomes 0x1E = 30. It
    // is not idempotent, as the next line halves again to 15. The NTSC and drop-frame bits
    // survive.
    EXPECT_EQ(AVMFrameRate::halfStepVideoFrameRateForFrame(0x4003C), 0x14001Eu);
    EXPECT_EQ(AVMFrameRate::halfStepVideoFrameRateForFrame(0x14001E), 0x14000Fu);
    EXPECT_EQ(AVMFrameRate::halfStepVideoFrameRateForFrame(0x4303C), 0x14301Eu);
    // This one sets or clears the half-step bit and leaves the count at 60.
    EXPECT_EQ(AVMFrameRate::modifiedHalfStepVideoFrameRateForFrame(0x14003C, false), 0x4003Cu);
    EXPECT_EQ(AVMFrameRate::modifiedHalfStepVideoFrameRateForFrame(0x4003C, true), 0x14003Cu);
    // The count goes into the low bits of a code that holds flags alone: 0x43000 with 30 gives
    // 0x4301E.
    EXPECT_EQ(AVMFrameRate::genericVideoFrameRateWithFramesPerSecond(30, 0x43000), 0x4301Eu);

    // The edits work in place, and the second builds on the first: adding 0x3000 sets two flags,
    // then removing 0x2000 leaves 0x1000.
    AVMVideoFrameRate code = 0x4001E;
    AVMFrameRate::turnOnBitIndicator(0x3000, &code);
    EXPECT_EQ(code, 0x4301Eu);
    AVMFrameRate::turnOffBitIndicator(0x2000, &code);
    EXPECT_EQ(code, 0x4101Eu);
    // A null target must be tolerated; the test passes if the call returns.
    AVMFrameRate::turnOnBitIndicator(0x2000, nullptr);
}

TEST(AVMFrameRate, ClosestWellDefinedRate)
{
    struct Case {
        uint64_t frames, perSeconds, tolerance;
        AVMVideoFrameRate code;
    };
    // The tolerance is inclusive: 51000 is 1000 away from 50p, so it is refused at 10 and accepted
    // at 1000. Equally near entries go to the one listed first, which is why 30000 / 1001 gives
    // the drop-frame code here. Rates outside the catalogue take its nearest end, 24 or 300
    // frames, and the largest 64-bit count must not wrap round to a small rate.
    const Case cases[] = {
            {24, 1, kAnyDeviation, 0x40018},       // non-NTSC deviates by 0, NTSC by 24
            {25000, 1000, kAnyDeviation, 0x70019}, // 25p ahead of 25i
            {30000, 1001, kAnyDeviation, 0x4301E}, // first NTSC code with deviation 0
            {24000, 1001, kAnyDeviation, 0x45018},
            {60000, 1001, kAnyDeviation, 0x14303C},
            {24000, 1000, kAnyDeviation, 0x40018},
            {50000, 1000, 10, 0x140032},
            {51000, 1000, 10, 0}, // 50p deviates by 1000
            {51000, 1000, 1000, 0x140032},
            {1000000, 1000, kAnyDeviation, 0x4012C}, // beyond the catalogue: the largest rate
            {0, 1000, kAnyDeviation, 0x40018},
            {48000, 2000, kAnyDeviation, 0x40018}, // other divisors compare frames ÷ perSeconds
            {30, 1, kAnyDeviation, 0x4001E},
            {24, 0, kAnyDeviation, 0}, // no rate
            {UINT64_MAX, 1, kAnyDeviation, 0x4012C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << "/" << c.perSeconds);
        EXPECT_EQ(AVMFrameRate::closestWellDefinedFrameRateForFrames(c.frames, c.perSeconds, c.tolerance),
                  c.code);
    }
}

// The order of the list matters as much as its contents, because the closest-rate search settles
// ties by position. Fixed entries at the start, middle and end catch a reordering.
TEST(AVMFrameRate, Catalogue)
{
    const auto& rates = AVMFrameRate::wellDefinedFrameRates();
    ASSERT_EQ(rates.size(), 18u);
    EXPECT_EQ(rates.front(), 0x40018u);
    EXPECT_EQ(rates[9], 0x14303Cu);
    EXPECT_EQ(rates.back(), 0x8501Eu);
    EXPECT_EQ(AVMFrameRate::frameRateRegistry(), nullptr);
    // 0x258 is 600 frames with the progressive flag; the next check ties this code to the matching
    // rate constant.
    EXPECT_EQ(kAVMFrameRateGlobal, 0x40258u);
    EXPECT_EQ(AVMFramesPerSecondsMakeWithFrameRate(kAVMFrameRateGlobal), kAVMFpsGlobal);
}

TEST(AVMFrameRate, Details)
{
    const Dictionary d = AVMFrameRate::detailsForVideoFrameRate(0x14303C);
    // Three numbers and seven flags, so the checks below cover every key and an added one fails
    // here.
    EXPECT_EQ(d.size(), 10u);
    EXPECT_EQ(d.unsignedIntegerValue("Frames"), 60000u);
    EXPECT_EQ(d.unsignedIntegerValue("Real Seconds"), 1000u);
    EXPECT_EQ(d.unsignedIntegerValue("Nominal Seconds"), 1001u);
    for (const char* yes : {"Drop Frame", "NTSC", "Progressive", "Half Step"})
        EXPECT_TRUE(d.boolValue(yes)) << yes;
    // Unset flags must be stored as false rather than left out, hence the check for the key before
    // its value.
    for (const char* no : {"PAL", "SECAM", "Interlaced"}) {
        ASSERT_TRUE(d.contains(no)) << no;
        EXPECT_FALSE(d.boolValue(no, true)) << no;
    }
}

} // namespace
} // namespace pellix
