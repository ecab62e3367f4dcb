/*
 * Checks the time text of the player and the clip timing behind it. prepareClipTiming reads the
 * metadata, writes its findings back into it, and returns the frame rate with a timecode manager.
 * The display then uses that manager to turn frame numbers into text, remembering the last frame
 * and type so that an unchanged pair gives nothing.
 */
#include "app/PXPTimeDisplay.h"

#include "media/time/AVMFrameRate.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

const AVMVideoFrameRate k24 = AVMFrameRate::videoFrameRateFromFloatingPointRate(24.0);
const AVMVideoFrameRate k25 = AVMFrameRate::videoFrameRateFromFloatingPointRate(25.0);
const AVMVideoFrameRate k2997 = AVMFrameRate::videoFrameRateFromFloatingPointRate(29.97);

TEST(PXPTimeDisplay, PopUpEntriesAndDisplayTypes)
{
    const std::pair<uint64_t, AVMTimeDisplayType> table[] = {{0, 2},  {1, 1},  {2, 4},
                                                             {3, 12}, {4, 20}, {5, 32}};
    for (const auto& [index, type] : table) {
        EXPECT_EQ(PXPTimeDisplay::displayTypeForIndex(index), type);
        EXPECT_EQ(PXPTimeDisplay::indexForDisplayType(type), index);
    }
    // Values outside the table fall back to its first entry: index 6 to type 2, and type 7 to
    // index 0.
    EXPECT_EQ(PXPTimeDisplay::displayTypeForIndex(6), 2u);
    EXPECT_EQ(PXPTimeDisplay::indexForDisplayType(7), 0u);
}

TEST(PXPTimeDisplay, FormatsOnlyWhenTheFrameOrTheTypeChanged)
{
    Dictionary metadata;
    auto manager = PXPTimeDisplay::prepareClipTiming(metadata, k25, false).timecodeManager;
    PXPTimeDisplay display;
    EXPECT_FALSE(display.textForFrame(10, k25, 1, nullptr)); // no manager yet: remembered, not shown
    // The call without a manager must not use up the change: the same frame and type still give
    // text now.
    EXPECT_EQ(display.textForFrame(10, k25, 1, manager.get()), "10");
    EXPECT_FALSE(display.textForFrame(10, k25, 1, manager.get()));
    // The frame is the same but the type is new, so text is due again.
    EXPECT_EQ(display.textForFrame(10, k25, 12, manager.get()), "00:00:00:10");
    EXPECT_EQ(display.textForFrame(11, k25, 12, manager.get()), "00:00:00:11");
}

TEST(PXPTimeDisplay, ClipTimingFromTheMetadata)
{
    struct Case {
        Dictionary metadata;
        AVMVideoFrameRate rate;
        std::string start;
    };
    // A number under "Total Frames" is taken as the start frame: 86400 / 24 = 3600 s, hence one
    // hour. In the last row 240 would make ten seconds, but for RED it is no start, so the
    // timecode stays at zero.
    const Case cases[] = {
            {{{"Total Frames", int64_t{86400}}}, k24, "01:00:00:00"},
            {{{"Total Frames", "Unknown"}, {"Start Timecode", "10:00:00:00"}}, k24, "10:00:00:00"},
            {{{"Start Timecode", "Unknown"}}, k24, "00:00:00:00"},
            {{}, k25, "00:00:00:00"},
            // RED metadata holds the clip's length under "Total Frames".
            {{{"Total Frames", "240"}, {"Manufacturer", "RED"}, {"Start Timecode", "01:00:00:00"}},
             k24,
             "01:00:00:00"},
            {{{"Total Frames", "240"}, {"Manufacturer", "RED"}}, k24, "00:00:00:00"},
    };
    // Each case is copied because prepareClipTiming writes the start timecode and the moniker into
    // the metadata it is given.
    for (Case c : cases) {
        const PXPClipTiming timing = PXPTimeDisplay::prepareClipTiming(c.metadata, c.rate, false);
        ASSERT_TRUE(timing.timecodeManager);
        EXPECT_EQ(timing.timecodeManager->textualPresentationStartTimecode(), c.start);
        EXPECT_EQ(c.metadata.string("Start Timecode"), c.start);
        EXPECT_EQ(c.metadata.string("colorTransformerMoniker"), "Unknown");
    }
    Dictionary withLut;
    PXPTimeDisplay::prepareClipTiming(withLut, k25, true);
    EXPECT_FALSE(withLut.contains("colorTransformerMoniker"));
}

TEST(PXPTimeDisplay, DropFrameFlagFollowsTheMetadataForNTSCRatesOnly)
{
    Dictionary dropFrame{{"Drop Frame", true}};
    const PXPClipTiming ntsc = PXPTimeDisplay::prepareClipTiming(dropFrame, k2997, false);
    EXPECT_EQ(ntsc.videoFrameRate, k2997 | 0x2000);
    // 1800 frames at a nominal 30 are one minute, where drop-frame counting skips ;00 and ;01, so
    // the label is ;02.
    EXPECT_EQ(ntsc.timecodeManager->timeRepresentationForPlaybackFrameNumberPlayingAtRate(
                      1800, ntsc.videoFrameRate, 4),
              "00:01:00;02");
    // A false entry clears a flag already set in the rate.
    Dictionary nonDrop{{"Drop Frame", false}};
    EXPECT_EQ(PXPTimeDisplay::prepareClipTiming(nonDrop, k2997 | 0x2000, false).videoFrameRate, k2997);
    Dictionary pal{{"Drop Frame", true}};
    EXPECT_EQ(PXPTimeDisplay::prepareClipTiming(pal, k25, false).videoFrameRate, k25);
}

} // namespace
} // namespace pellix
