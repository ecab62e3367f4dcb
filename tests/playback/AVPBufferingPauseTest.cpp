#include "playback/AVPBufferingPause.h"

#include <gtest/gtest.h>

#include <string>

namespace pellix {
namespace {

TEST(AVPBufferingPauseTest, EnoughIsTheFramesWantedTheChannelFullOrTheEndInReach)
{
    struct Case {
        std::string what;
        AVPBufferingPause::Decoded decoded;
        uint64_t wanted;
        bool enough;
    };
    // 25 frames a second in a 10-second clip, a channel of 60 frames.
    const Case cases[] = {
            {"the pre-roll decoded", {24, 60, 1.0, 0.04, 10.0}, 24, true},
            {"one frame short of the pre-roll", {23, 60, 1.0, 0.04, 10.0}, 24, false},
            {"a channel smaller than the pre-roll, full", {10, 10, 1.0, 0.04, 10.0}, 24, true},
            {"a pause in play, the channel not full", {59, 60, 1.0, 0.04, 10.0}, 0, false},
            {"a pause in play, the channel full", {60, 60, 1.0, 0.04, 10.0}, 0, true},
            {"the frames reach within the margin of the end", {10, 60, 9.2, 0.04, 10.0}, 24, true},
            {"the frames stop short of the margin", {10, 60, 9.0, 0.04, 10.0}, 24, false},
            {"nothing decoded at the very end", {0, 60, 10.0, 0.04, 10.0}, 24, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.decoded.enoughFor(c.wanted), c.enough);
    }
}

TEST(AVPBufferingPauseTest, APreRollWaitsQuietlyForItsFramesAndNotForever)
{
    AVPBufferingPause pause;
    EXPECT_FALSE(pause.active());
    EXPECT_FALSE(pause.preRollOverAt(1'000'000'000));

    pause.beginPreRoll();
    EXPECT_TRUE(pause.active());
    EXPECT_FALSE(pause.showsGraphic());
    EXPECT_EQ(pause.framesWanted(), AVPBufferingPause::kPreRollFrames);
    // The wait starts at the first paused refresh, not when the pre-roll began.
    const int64_t first = 5'000'000'000;
    EXPECT_FALSE(pause.preRollOverAt(first));
    EXPECT_FALSE(pause.preRollOverAt(first + AVPBufferingPause::kPreRollLimitNs));
    EXPECT_TRUE(pause.preRollOverAt(first + AVPBufferingPause::kPreRollLimitNs + 1));

    pause.end();
    EXPECT_FALSE(pause.active());
    EXPECT_FALSE(pause.preRollOverAt(first + 2 * AVPBufferingPause::kPreRollLimitNs));

    // A pause in play shows the graphic and waits for a full channel, however long it takes.
    pause.beginInPlay();
    EXPECT_TRUE(pause.showsGraphic());
    EXPECT_EQ(pause.framesWanted(), 0u);
    EXPECT_FALSE(pause.preRollOverAt(first + 10 * AVPBufferingPause::kPreRollLimitNs));

    // A new pre-roll waits afresh.
    pause.end();
    pause.beginPreRoll();
    EXPECT_FALSE(pause.preRollOverAt(first + 20 * AVPBufferingPause::kPreRollLimitNs));
}

// The first start's pre-roll runs behind the first picture: its wait counts from then. A wait
// that ends for a start leaves that start ready once; a pause or a seek takes that back.
TEST(AVPBufferingPauseTest, APreRollCountsFromTheFirstPictureAndLeavesItsStartReady)
{
    const int64_t picture = 5'000'000'000;
    AVPBufferingPause pause;
    pause.beginPreRoll(false, picture);
    EXPECT_FALSE(pause.preRollOverAt(picture + AVPBufferingPause::kPreRollLimitNs));
    EXPECT_TRUE(pause.preRollOverAt(picture + AVPBufferingPause::kPreRollLimitNs + 1));

    EXPECT_FALSE(pause.takeStartReady());
    pause.endForStart();
    EXPECT_FALSE(pause.active());
    EXPECT_TRUE(pause.takeStartReady());
    EXPECT_FALSE(pause.takeStartReady()) << "once";

    pause.beginInPlay();
    pause.endForStart();
    pause.end(); // a pause asked for
    EXPECT_FALSE(pause.takeStartReady());
    pause.endForStart();
    pause.seekLanded();
    EXPECT_FALSE(pause.takeStartReady());
}

TEST(AVPBufferingPauseTest, ASeekEndsAPreRollUnlessThePreRollWaitsBehindIt)
{
    AVPBufferingPause pause;
    pause.beginPreRoll();
    pause.seekLanded();
    EXPECT_FALSE(pause.active()) << "play asked for before the seek";

    pause.beginPreRoll(true);
    pause.seekLanded();
    EXPECT_TRUE(pause.active()) << "play asked for while the seek was under way";
    EXPECT_EQ(pause.framesWanted(), AVPBufferingPause::kPreRollFrames);

    pause.seekAsked(); // another seek, after the play
    pause.seekLanded();
    EXPECT_FALSE(pause.active());

    pause.beginInPlay();
    pause.seekLanded();
    EXPECT_FALSE(pause.active()) << "a pause in play";
}

} // namespace
} // namespace pellix
