/*
 * Checks how a manager turns a played frame number into display text. A manager is built from a
 * start timecode and a rate; the display type then picks a plain count, elapsed time or a timecode
 * label, the last two counts being offset by the start where the type asks for it. A presentation
 * rate can be set afterwards, and frames played at another rate are converted to it. Presenting a
 * frame also updates the last presented frame number, so that must be read after the call.
 */
#include "media/timecode/AVMTimeCodeManager.h"

#include "TimecodeRates.h"
#include "base/Log.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"

#include <gtest/gtest.h>

using namespace pellix;
using namespace pellix::test;

namespace {

// The separator in the start text does not reach the manager, as the parsed word holds just the
// four fields; drop-frame counting follows from the rate.
std::shared_ptr<AVMTimeCodeManager> managerFrom(const char* start, AVMVideoFrameRate rate)
{
    return AVMTimeCodeManager::managerWithBCDStartTimecode(AVMTimeCode::bcdTimecodeFromTextualTimecode(start),
                                                           rate);
}

} // namespace

TEST(AVMTimeCodeManager, DisplayTextByType)
{
    struct Case {
        const char* start;
        AVMVideoFrameRate rate;
        uint64_t frame;
        AVMTimeDisplayType type;
        const char* text;
    };
    // Type 1 shows the frame count from the start, type 2 elapsed time and type 32 the absolute
    // count, 90000 + 25. Type 12 labels that absolute count without dropping: 107892 / 30 is 3596
    // seconds and 12 frames. Type 20 labels it with dropping: frame 108000 is 108 past the hour's
    // 107892, hence 3 seconds and 18 frames.
    const Case cases[] = {
            {"01:00:00:00", k25, 25, 4, "01:00:01:00"},
            {"01:00:00:00", k25, 25, 32, "90025"},
            {"01:00:00:00", k25, 25, 1, "25"},
            {"01:00:00:00", k25, 25, 2, "00:00:01.00"},
            {"01:00:00:00", k25, 25, 12, "01:00:01:00"},
            {"01:00:00:00", k30, 90, 2, "00:00:03.00"},
            {"01:00:00:00", k2997, 90, 2, "00:00:03.00"},
            {"00:00:00:00", k25, 249, 2, "00:00:09.96"},
            {"01:00:00;00", k2997DF, 0, 4, "01:00:00;00"},
            {"01:00:00;00", k2997DF, 1800, 4, "01:01:00;02"},
            {"01:00:00;00", k2997DF, 0, 12, "00:59:56:12"},
            {"01:00:00;00", k2997DF, 0, 20, "01:00:00;00"},
            {"01:00:00;00", k2997DF, 0, 32, "107892"},
            {"01:00:00:00", k2997, 0, 20, "01:00:03;18"},
            {"01:00:00:00", k2997, 0, 12, "01:00:00:00"},
            {"00:05:00;04", k5994DF, 0, 7, "00:05:00;04"},
            {"00:05:00;04", k5994DF, 3596, 4, "00:06:00;04"},
            {"00:09:59;59", k5994DF, 1, 0, "00:10:00;00"},
            // A frame number that is really -1: one frame before the start, or no timecode before midnight.
            {"01:00:00:00", k25, uint64_t(-1), 4, "00:59:59:24"},
            {"00:00:00:00", k25, uint64_t(-1), 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " frame " + std::to_string(c.frame) + " type " +
                     std::to_string(c.type));
        // A new manager per row keeps the last presented frame of one row out of the next.
        auto manager = managerFrom(c.start, c.rate);
        EXPECT_EQ(manager->timeRepresentationForPlaybackFrameNumberDisplayType(c.frame, c.type), c.text);
    }
}

TEST(AVMTimeCodeManager, StartValuesAndPresentationRate)
{
    auto manager = managerFrom("01:00:00:00", k25);
    // One hour is 3600 × 600 ticks of the global clock but 3600 × 25 frames, so the first value
    // stays the same at 50 fps while the second doubles.
    EXPECT_EQ(manager->globalFrameOffset(), 2160000u);
    EXPECT_EQ(manager->cachedPresentationStartFrame(), 90000u);
    EXPECT_EQ(manager->textualPresentationStartTimecode(), "01:00:00:00");

    // A 50 fps clip presented at its half-step rate keeps its start timecode; two played
    // frames share each count and label.
    manager = managerFrom("01:00:00:00", k50);
    EXPECT_EQ(manager->cachedPresentationStartFrame(), 180000u);
    EXPECT_EQ(manager->globalFrameOffset(), 2160000u);
    manager->setPresentationFrameRate(AVMFrameRate::halfStepVideoFrameRateForFrame(k50));
    EXPECT_EQ(manager->cachedPresentationStartFrame(), 90000u);
    EXPECT_EQ(manager->textualPresentationStartTimecode(), "01:00:00:00");
    for (uint64_t k : {0, 1, 12, 1000}) {
        for (AVMTimeDisplayType type : {1, 4}) {
            const auto even =
                    manager->timeRepresentationForPlaybackFrameNumberPlayingAtRate(2 * k, k50, type);
            EXPECT_EQ(manager->timeRepresentationForPlaybackFrameNumberPlayingAtRate(2 * k + 1, k50, type),
                      even);
        }
        // The stored number counts at the presentation rate, so playing 2k or 2k + 1 stores k.
        EXPECT_EQ(manager->lastPresentedFrameNumber(), k);
    }
    EXPECT_EQ(manager->timeRepresentationForPlaybackFrameNumberPlayingAtRate(51, k50, 4), "01:00:01:00");

    // The same at 59.94 drop-frame: the half-step label is the full-rate label halved.
    manager = managerFrom("00:05:00;04", k5994DF);
    manager->setPresentationFrameRate(AVMFrameRate::halfStepVideoFrameRateForFrame(k5994DF));
    EXPECT_EQ(manager->textualPresentationStartTimecode(), "00:05:00;02");
}

TEST(AVMTimeCodeManager, DefaultStartTimecodeUsesTheHalfStepRate)
{
    for (AVMVideoFrameRate rate : {k25, k48, k50, k2997DF, k5994DF}) {
        SCOPED_TRACE(rate);
        const AVMBCDTimecode start = AVMTimeCode::bcdTimecodeFromHours(1, 0, 0, 0);
        auto manager = AVMTimeCodeManager::managerWithBCDStartTimecode(start, rate);
        EXPECT_EQ(manager->defaultBCDStartTimecode(), start);
    }
    // Frame 1800 is the first of minute 1, where labels ;00 and ;01 are skipped.
    auto manager = AVMTimeCodeManager::managerWithTimecodeFrameNumberVideoFrameRate(1800, k2997DF);
    EXPECT_EQ(manager->textualPresentationStartTimecode(), "00:01:00;02");
}

TEST(AVMTimeCodeManager, LastPresentedFrameAndUnusableRates)
{
    AVMTimeCodeManager fresh;
    // Before a frame has been presented the number reads as the largest signed 64-bit value; 0
    // would look like a real frame.
    EXPECT_EQ(fresh.lastPresentedFrameNumber(), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(fresh.globalFrameOffset(), 0u);

    LogCapture log;
    auto zero = managerFrom("01:00:00:00", 0);
    // Without a usable rate the count still works and is remembered, elapsed time is zero and a
    // label is empty.
    EXPECT_EQ(zero->timeRepresentationForPlaybackFrameNumberDisplayType(7, 1), "7");
    EXPECT_EQ(zero->timeRepresentationForPlaybackFrameNumberDisplayType(7, 2), "00:00:00.00");
    EXPECT_EQ(zero->timeRepresentationForPlaybackFrameNumberDisplayType(7, 4), "");
    EXPECT_EQ(zero->lastPresentedFrameNumber(), 7u);

    // Far above the 600 fps global clock: still exact to the second.
    auto fast = AVMTimeCodeManager::managerWithTimecodeFrameNumberVideoFrameRate(4000 * 3600, 0x40FA0);
    // The start is 4000 × 3600 frames, one hour, and 8000 more frames are two seconds.
    fast->setPresentationFrameRate(0x40FA0);
    EXPECT_EQ(fast->textualPresentationStartTimecode(), "01:00:00:00");
    EXPECT_EQ(fast->timeRepresentationForPlaybackFrameNumberPlayingAtRate(8000, 0x40FA0, 4), "01:00:02:00");
}
