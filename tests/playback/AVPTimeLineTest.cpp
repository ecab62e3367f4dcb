#include "playback/AVPTimeLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pellix {
namespace {

TEST(AVPTimeLineTest, FramesStartAndEndExactlyOnTheRationalTimeLine)
{
    struct Case {
        AVMFramesPerSeconds fps;
        uint64_t frames;
        uint64_t seconds;
    };
    const Case cases[] = {
            {{24000, 1000, 1001}, 24000, 1001}, {{25, 1, 1}, 25, 1}, {{30000, 1000, 1001}, 30000, 1001},
            {{60000, 1000, 1001}, 60000, 1001}, {{25, 2, 2}, 25, 2}, // 12.5 fps
    };
    for (const Case& c : cases) {
        const AVPTimeLine line = AVPTimeLine::forFramesPerSeconds(c.fps);
        EXPECT_EQ(line.frames(), c.frames);
        EXPECT_EQ(line.seconds(), c.seconds);
        // Across ten hours: each frame's first nanosecond is its own, the one before is the
        // previous frame's, and the seconds agree with i·D/N.
        for (uint64_t i : {uint64_t(1), uint64_t(7), uint64_t(1799), uint64_t(17982), uint64_t(1078920)}) {
            const int64_t start = line.startNsOfFrame(i);
            EXPECT_EQ(line.frameAtNs(start), i);
            EXPECT_EQ(line.frameAtNs(start - 1), i - 1);
            EXPECT_NEAR(line.secondsOfFrame(i), double(i) * double(c.seconds) / double(c.frames), 1e-9);
            EXPECT_EQ(line.frameAtSeconds(line.secondsOfFrame(i)), i);
            // A location that went through seconds resumes on the frame's exact first nanosecond.
            EXPECT_EQ(line.nanosecondsForLocation(line.secondsOfFrame(i)), start);
        }
    }
    // 29.97: ten minutes hold 17982 frames, not 18000.
    const AVPTimeLine ntsc(30000, 1001);
    EXPECT_EQ(ntsc.frameAtSeconds(600.0), 17982u);
    // A location inside a frame (a mid-frame seek, the end of the clip) is taken as it is.
    EXPECT_EQ(ntsc.nanosecondsForLocation(0.25), 250'000'000);
    EXPECT_EQ(ntsc.nanosecondsForLocation(600.0), 600'000'000'000);
}

TEST(AVPTimeLineTest, InvalidRatesAndTimesGiveZero)
{
    const AVPTimeLine none = AVPTimeLine::forFramesPerSeconds({25, 1, 0});
    EXPECT_FALSE(none.isValid());
    EXPECT_EQ(none.frameAtNs(5'000'000'000), 0u);
    EXPECT_EQ(none.startNsOfFrame(10), 0);
    EXPECT_EQ(none.frameDuration(), 0.0);
    const AVPTimeLine line(25, 1);
    EXPECT_EQ(line.frameAtSeconds(-1.0), 0u);
    EXPECT_EQ(line.frameAtSeconds(std::nan("")), 0u);
    EXPECT_EQ(line.frameAtNs(-40'000'000), 0u);
}

} // namespace
} // namespace pellix
