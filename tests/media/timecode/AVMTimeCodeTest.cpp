/*
 * Checks timecodes in three forms: text, a packed word with one decimal digit per nibble, and a
 * plain frame number. Conversions are run forwards and back, first frame by frame against an
 * independent counter, then across a whole day in long strides. Fixed vectors cover drop-frame
 * minutes and half-step rates. The remaining tests deal with adding frames, elapsed time, the
 * global clock of 600 ticks per second, and rates or numbers that have no timecode.
 */
#include "media/timecode/AVMTimeCode.h"

#include "TimecodeRates.h"
#include "base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pellix;
using namespace pellix::test;

namespace {

// Labels counted the way a timecode generator advances them, one frame at a time.
struct LabelCounter {
    // Whole labels per second, and how many labels a dropping minute skips, such as 30 and 2 at
    // 29.97.
    uint64_t rate, dropped;
    bool dropFrame;
    uint64_t h = 0, m = 0, s = 0, f = 0;

    // Carries from frames to seconds, minutes and hours without any division into fields, so it
    // can serve as the reference for the converted labels. Hours do not wrap at 24.
    void next()
    {
        if (++f < rate)
            return;
        f = 0;
        if (++s < 60)
            return;
        s = 0;
        if (++m == 60) {
            m = 0;
            ++h;
        }
        // Runs once a new minute has begun: 00:00:59;29 is followed by 00:01:00;02, but minutes 0,
        // 10, 20, 30, 40 and 50 start at label 00.
        if (dropFrame && m % 10 != 0)
            f = dropped;
    }
    AVMBCDTimecode word() const { return AVMTimeCode::bcdTimecodeFromHours(h, m, s, f); }
};

// The rate is needed twice: to lay out the labels and to choose the separator before the frames.
std::string textOfFrame(uint64_t frame, uint64_t rate)
{
    return AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(
            AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(frame, rate), rate);
}

} // namespace

TEST(AVMTimeCode, TextFormAndParsing)
{
    struct Case {
        const char* text;
        bool proper;
        uint64_t h, m, s, f; // 99 = left unwritten
    };
    // The group after a semicolon goes to the frames wherever it stands, so 01;02:03:04 reads as
    // 1, 3, 4 and frame 2. Unreadable or negative groups count as 0, and an oversized one stops at
    // 2147483647. The rows with fewer than three groups write nothing.
    const Case cases[] = {
            {"01:02:03;04", true, 1, 2, 3, 4},
            {"01:02:03:04", true, 1, 2, 3, 4},
            {"01;02:03:04", false, 1, 3, 4, 2},
            {"1:02:03:04", false, 1, 2, 3, 4},
            {"01:02:03:0a", false, 1, 2, 3, 0},
            {"10:20:30", false, 10, 20, 30, 0},
            {"10:20:33;44", true, 10, 20, 33, 44},
            {"10:20", false, 99, 99, 99, 99},
            {"Unknown", false, 99, 99, 99, 99},
            {"-1:x:2:3", false, 0, 0, 2, 3},
            {"99999999999:0:0:0", false, 2147483647, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AVMTimeCode::textualTimecodeHasProperForm(c.text), c.proper);
        // The outputs are preset to 99 to reveal whether the parser wrote to them.
        uint64_t h = 99, m = 99, s = 99, f = 99;
        AVMTimeCode::breakTextualTimecodeIntoComponents(c.text, h, m, s, f);
        EXPECT_EQ((std::vector<uint64_t>{h, m, s, f}), (std::vector<uint64_t>{c.h, c.m, c.s, c.f}));
        const bool written = c.h != 99;
        EXPECT_EQ(AVMTimeCode::bcdTimecodeFromTextualTimecode(c.text),
                  written ? AVMTimeCode::bcdTimecodeFromHours(h, m, s, f) : 0u);
    }
    bool dropFrame = false;
    const CVSMPTETime time = AVMTimeCode::smpteTimecodeStructureFromTextualTimecode("01:02:03;04", dropFrame);
    EXPECT_TRUE(dropFrame);
    EXPECT_EQ((std::vector<int>{time.hours, time.minutes, time.seconds, time.frames, int(time.flags)}),
              (std::vector<int>{1, 2, 3, 4, 0}));
}

TEST(AVMTimeCode, WordLayoutAndText)
{
    const AVMBCDTimecode word = AVMTimeCode::bcdTimecodeFromHours(1, 2, 3, 4);
    // Frames lie below bit 20, then come seconds from bit 20, minutes from bit 28 and hours from
    // bit 36, units digit below tens. That is why 175 seconds spill over: the 17 tens are 0x11,
    // and the upper 1 lands in the minutes.
    EXPECT_EQ(word, 0x0000001020300004u);
    EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecode(word), "01:02:03:04");
    EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(word, k2997DF), "01:02:03;04");
    EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(word, k2997DF, false),
              "01:02:03");
    EXPECT_EQ(
            AVMTimeCode::textualTimecodeFromBCDTimecode(AVMTimeCode::bcdTimecodeFromHours(12345, 59, 9, 119)),
            "12345:59:09:119");
    EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecode(kInvalidBCDTimecode), "");
    // Too large a value runs into the field above; nibbles above 9 count by their value.
    EXPECT_EQ(AVMTimeCode::bcdTimecodeFromHours(0, 0, 175, 0), (17ull << 24) | (5ull << 20));
    uint64_t h, m, s, f;
    AVMTimeCode::decodeBCDTimecode(0xA00000u, h, m, s, f);
    EXPECT_EQ(s, 10u);
    EXPECT_EQ(AVMTimeCode::removeFramesFromTextualTimecode("01:02:03;04"), "01:02:03");
    EXPECT_EQ(AVMTimeCode::removeFramesFromTextualTimecode("01:02:03"), "01:02:03");
}

TEST(AVMTimeCode, FrameNumbersWalkLabelsLikeAGenerator)
{
    for (const auto& rate : timecodeRates())
        for (bool dropFrame : {false, true}) {
            const uint64_t code = dropFrame ? dropFrameCode(rate.code) : rate.code;
            SCOPED_TRACE(std::string(rate.name) + (dropFrame ? " drop-frame" : ""));
            LabelCounter counter{rate.whole, rate.dropped, dropFrame};
            const uint64_t frames = 11 * 60 * rate.whole; // past the first tenth minute
            // The counter moves in the loop header, so it and n stay on the same frame. ASSERT
            // stops at the first mismatch, which avoids thousands of repeated failures.
            for (uint64_t n = 0; n < frames; ++n, counter.next()) {
                const AVMBCDTimecode word =
                        AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(n, code);
                ASSERT_EQ(word, counter.word()) << "frame " << n;
                ASSERT_EQ(AVMTimeCode::timecodeFrameNumberForBCDTimecode(word, code), n);
                ASSERT_EQ(AVMTimeCode::bcdTimecodeFromTextualTimecode(
                                  AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(word, code)),
                          word);
            }
        }
}

TEST(AVMTimeCode, TwentyFourHoursRoundTripThroughTextAndWord)
{
    for (const auto& rate : timecodeRates())
        for (bool dropFrame : {false, true}) {
            const uint64_t code = dropFrame ? dropFrameCode(rate.code) : rate.code;
            SCOPED_TRACE(std::string(rate.name) + (dropFrame ? " drop-frame" : ""));
            // 54 of the 60 minutes in an hour skip labels. With 30 labels per second and 2
            // skipped, a day has 2592000 - 2592 = 2589408 frames.
            const uint64_t perDay = 86400 * rate.whole - (dropFrame ? 24 * 54 * rate.dropped : 0);
            // 997 is prime, so the stride keeps landing on different frame positions while the run
            // stays short. The day's last frame and the one after it are checked by themselves
            // below.
            for (uint64_t n = 0; n <= perDay; n += (n + 3 >= perDay ? 1 : 997)) {
                const std::string text = textOfFrame(n, code);
                ASSERT_TRUE(AVMTimeCode::textualTimecodeHasProperForm(text)) << text;
                ASSERT_EQ(text[8] == ';', dropFrame);
                const AVMBCDTimecode word =
                        AVMTimeCode::bcdTimecodeFromTextualTimecodeVideoFrameRate(text, code);
                ASSERT_EQ(AVMTimeCode::timecodeFrameNumberForBCDTimecode(word, code), n) << text;
            }
            const std::string sep = dropFrame ? ";" : ":";
            EXPECT_EQ(textOfFrame(perDay - 1, code), "23:59:59" + sep + std::to_string(rate.whole - 1));
            // Hours run on past 23 instead of wrapping.
            EXPECT_EQ(textOfFrame(perDay, code), "24:00:00" + sep + "00");
        }
}

TEST(AVMTimeCode, DropFrameVectors)
{
    struct Case {
        uint64_t rate, frame;
        const char* text;
        bool halfStep;
    };
    // Ten minutes at 29.97 drop-frame have 10 × 1800 - 9 × 2 = 17982 frames, and six times that
    // make the hour's 107892. At 59.94 the label 00:05:00;04 is 18004 less 5 × 4 skipped, frame
    // 17984. Half-step rows halve the frame field, so frames 98 and 99 share label 24.
    const Case cases[] = {
            {k2997DF, 1799, "00:00:59;29", false},  {k2997DF, 1800, "00:01:00;02", false},
            {k2997DF, 17982, "00:10:00;00", false}, {k2997DF, 107892, "01:00:00;00", false},
            {k5994DF, 3600, "00:01:00;04", false},  {k5994DF, 17984, "00:05:00;04", false},
            {k5994DF, 35964, "00:10:00;00", false}, {k5994DF, 215784, "01:00:00;00", false},
            {k50, 98, "00:00:01:24", true},         {k50, 99, "00:00:01:24", true},
            {k5994DF, 3600, "00:01:00;02", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const AVMBCDTimecode word =
                AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRateHalfStepFrameValue(c.frame, c.rate,
                                                                                             c.halfStep);
        EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(word, c.rate), c.text);
        // A half-step label stands for two frames, so it cannot be turned back into one number.
        if (!c.halfStep) {
            EXPECT_EQ(AVMTimeCode::timecodeFrameNumberForBCDTimecode(word, c.rate), c.frame);
        }
    }
    // A label that drop-frame counting skips reads as the frame before the minute's first label.
    for (uint64_t f : {0, 1})
        EXPECT_EQ(AVMTimeCode::timecodeFrameNumberForBCDTimecode(
                          AVMTimeCode::bcdTimecodeFromHours(0, 1, 0, f), k2997DF),
                  1799u);
}

TEST(AVMTimeCode, AddingFrames)
{
    struct Case {
        const char* start;
        uint64_t rate, count;
        const char* result;
    };
    // The rate decides about dropping, not the colon in the start text. 4500000001 needs more than
    // 32 bits: at 25 fps it is 50000 hours plus one frame. Adding 0 returns the start as it is,
    // even with a frame field of 45 that 25 fps does not have.
    const Case cases[] = {
            {"00:00:59:29", k2997DF, 1, "00:01:00;02"},
            {"00:00:59:29", k30, 1, "00:01:00:00"},
            {"00:09:59:29", k2997DF, 1, "00:10:00;00"},
            {"00:59:59:29", k2997DF, 1, "01:00:00;00"},
            {"00:00:59:59", k5994DF, 1, "00:01:00;04"},
            {"00:00:00:00", k2997DF, 17982, "00:10:00;00"},
            {"23:59:59:24", k25, 1, "24:00:00:00"},
            {"00:00:00:00", k25, 4'500'000'001ull, "50000:00:00:01"},
            {"00:00:00:45", k25, 0, "00:00:00:45"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const AVMBCDTimecode word = AVMTimeCode::bcdTimecodeByAddingNumberOfFramesToBCDTimecode(
                c.count, AVMTimeCode::bcdTimecodeFromTextualTimecode(c.start), c.rate);
        EXPECT_EQ(AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRate(word, c.rate), c.result);
    }
    EXPECT_EQ(AVMTimeCode::bcdTimecodeByAddingNumberOfHours(
                      1, 2, 3, 4, AVMTimeCode::bcdTimecodeFromHours(0, 0, 0, 1), k25),
              AVMTimeCode::bcdTimecodeFromHours(1, 2, 3, 5));
    EXPECT_EQ(AVMTimeCode::bcdTimecodeByAddingNumberOfFramesToTimecodeWithVideoFrameRate(30, k30, 0, 0, 1, 0),
              AVMTimeCode::bcdTimecodeFromHours(0, 0, 2, 0));
}

TEST(AVMTimeCode, ElapsedTimeText)
{
    // Rounding to hundredths has to come before the split into fields, so that 59.999 carries into
    // the minutes instead of showing 60.00 seconds. Negative and NaN inputs read as zero.
    const std::pair<double, const char*> cases[] = {
            {3725.5, "01:02:05.50"},   {9.996, "00:00:10.00"}, {59.999, "00:01:00.00"},
            {3599.995, "01:00:00.00"}, {0.004, "00:00:00.00"}, {0.0, "00:00:00.00"},
            {36000.0, "10:00:00.00"},  {-3.0, "00:00:00.00"},  {std::nan(""), "00:00:00.00"},
    };
    for (auto [seconds, text] : cases)
        EXPECT_EQ(AVMTimeCode::textualTimeRepresentationFromTimeStamp(seconds), text) << seconds;
    EXPECT_FALSE(AVMTimeCode::textualTimeRepresentationFromTimeStamp(1e300).empty());
}

TEST(AVMTimeCode, ReversingGroups)
{
    // Separators are reversed together with the groups, so the semicolon ends up first.
    // Unseparated digits are split in pairs and joined by colons; a group that is not two digits
    // long gives no result.
    EXPECT_EQ(AVMTimeCode::reverseTimecodeString("11:22:33;44"), "44;33:22:11");
    EXPECT_EQ(AVMTimeCode::reverseTimecodeString("11223344"), "44:33:22:11");
    EXPECT_EQ(AVMTimeCode::reverseTimecodeString("1:22:33:44"), std::nullopt);
    EXPECT_EQ(AVMTimeCode::reverseTimecodeString("11:22:33:444"), std::nullopt);
}

TEST(AVMTimeCode, GlobalFrameOffsets)
{
    // The offset is frames × 600 / rate, rounded up: one frame at 48 fps is 12.5 and becomes 13,
    // two are exactly 25. 29.97 counts as 30 whole frames.
    const std::tuple<uint64_t, uint64_t, uint64_t> cases[] = {
            {100, 0x40018, 2500}, {1, k30, 20},     {1, k2997DF, 20}, {1, k25, 24},         {1, 0x4003C, 10},
            {2, 0x40030, 25},     {1, 0x40030, 13}, {3, 0x40048, 25}, {1000, 0x403E8, 600},
    };
    for (auto [frames, rate, offset] : cases)
        EXPECT_EQ(AVMTimeCode::globalFrameOffsetForTimecodeFrames(frames, rate), offset)
                << frames << "@" << rate;
    EXPECT_EQ(
            AVMTimeCode::globalFrameOffsetForBcdTimecode(AVMTimeCode::bcdTimecodeFromHours(1, 0, 0, 0), k25),
            2160000u);
    // Rounding up into the global clock and down out of it gives every frame back.
    for (uint64_t rate : {24, 25, 30, 48, 50, 60, 72, 120, 600})
        for (uint64_t n = 0; n < 1000; ++n)
            ASSERT_EQ(AVMTimeCode::timecodeFramesForGlobalFrameOffset(
                              AVMTimeCode::globalFrameOffsetForTimecodeFrames(n, rate), rate),
                      n)
                    << rate;
    EXPECT_EQ(AVMTimeCode::globalFrameOffsetForTimecodeFrames(std::numeric_limits<uint64_t>::max(), 1),
              std::numeric_limits<uint64_t>::max());
}

TEST(AVMTimeCode, RatesWithoutWholeFramesFailCleanly)
{
    // Has to exist before the first conversion, since the line counts below are running totals.
    LogCapture log;
    EXPECT_EQ(AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(100, 0x2000), kInvalidBCDTimecode);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(textOfFrame(100, 0), "");
    EXPECT_EQ(AVMTimeCode::globalFrameOffsetForTimecodeFrames(100, 0), 0u);
    // 0x2000 has the drop-frame bit but no frames per second, so the hour adds nothing and just
    // the frames field, 7, remains.
    EXPECT_EQ(AVMTimeCode::timecodeFrameNumberForBCDTimecode(AVMTimeCode::bcdTimecodeFromHours(1, 0, 0, 7),
                                                             0x2000),
              7u);
    const AVMBCDTimecode start = AVMTimeCode::bcdTimecodeFromHours(1, 0, 0, 7);
    // Without a rate the start comes back unchanged, not as an invalid word.
    EXPECT_EQ(AVMTimeCode::bcdTimecodeByAddingNumberOfFramesToBCDTimecode(5, start, 0), start);
    // Frame numbers that are really negative values have no timecode.
    EXPECT_EQ(AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(uint64_t(-5), k25),
              kInvalidBCDTimecode);
    // The count is not read as one frame back; the result is invalid.
    EXPECT_EQ(AVMTimeCode::bcdTimecodeByAddingNumberOfFramesToBCDTimecode(uint64_t(-1), start, k2997DF),
              kInvalidBCDTimecode);
    EXPECT_EQ(log.lines().size(), 6u);
    // The largest whole rate still converts (far above the global clock's 600).
    EXPECT_EQ(textOfFrame(4095 * 61 + 1, 0xFFF), "00:01:01:01");
    // 4095 frames at this rate are one second, hence 600 ticks.
    EXPECT_EQ(AVMTimeCode::globalFrameOffsetForTimecodeFrames(4095, 0xFFF), 600u);
}
