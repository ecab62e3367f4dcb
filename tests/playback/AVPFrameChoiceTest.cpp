/*
 * Checks which picture a playing clip shows at a display refresh. An AVPFrameChoice holds the
 * clock, the decoded frames and the frame on screen, and choose() answers whether to keep the
 * picture, show a buffered frame, report the frame as not decoded or end the clip. Three of the
 * tests fill the fields by hand through choiceAt and then change single ones. The other has
 * AVPPlayTimeFrameChoice build the choice at each refresh and feeds the frame shown back in, so a
 * wrong choice carries over into the refreshes after it.
 */
#include "playback/AVPFrameChoice.h"
#include "playback/AVPPlayTimeFrameChoice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pellix {
namespace {

using Action = AVPFrameChoice::Action;

// 25 frames a second: frame i is presented from i·40 ms.
const AVPTimeLine kLine(25, 1);

// A clock standing inside frame i.
int64_t inFrame(uint64_t i)
{
    // One millisecond past the boundary puts lateness just over whole frames: inside frame 9 the
    // clock is at 361 ms, 1 ms after frame 8 ends and 41 ms after frame 7 ends.
    return kLine.startNsOfFrame(i) + 1'000'000;
}

// Start time, newest decode time, first-second limit and end-of-media flag keep their defaults
// here; a case that needs one sets it on the result.
AVPFrameChoice choiceAt(uint64_t clockFrame, std::vector<uint64_t> buffered, std::optional<uint64_t> shown,
                        double duration)
{
    AVPFrameChoice choice;
    choice.timeLine = kLine;
    choice.clockNs = inFrame(clockFrame);
    choice.duration = duration;
    choice.buffered = std::move(buffered);
    choice.shown = shown;
    // With nothing on screen the loop does not run, so the empty optional is not read. A shown
    // frame missing from the buffer leaves shownIndex unset.
    for (size_t i = 0; shown && i < choice.buffered.size(); ++i) {
        if (choice.buffered[i] == *shown) {
            choice.shownIndex = i;
        }
    }
    return choice;
}

TEST(AVPFrameChoiceTest, ChoosesTheFrameForTheClockAndCountsWhatItPassesOver)
{
    struct Case {
        std::string what;
        AVPFrameChoice choice;
        Action action;
        uint64_t number;
        uint64_t passedOver;
        bool pauseForBuffering;
    };
    AVPFrameChoice notStarted = choiceAt(9, {5, 6, 7, 8, 9}, 5, 10.0);
    // The start lies 1 ns ahead of the clock, so frame 5 must stay up even though frame 9 is
    // already buffered.
    notStarted.clockStartNs = notStarted.clockNs + 1;
    AVPFrameChoice justResumed = choiceAt(30, {5}, 5, 10.0);
    // The clock has run for only 80 ms since the resume. Frame 5 is far behind, but the time
    // before the resume must not count towards a new pause.
    justResumed.clockStartNs = inFrame(28);
    AVPFrameChoice resumedLongAgo = choiceAt(30, {5}, 5, 10.0);
    // Here 800 ms have passed since the resume, beyond the half second allowed, so the same buffer
    // now asks for a pause.
    resumedLongAgo.clockStartNs = inFrame(10);
    AVPFrameChoice shownNotBuffered = choiceAt(7, {5, 8}, 5, 10.0);
    shownNotBuffered.shownIndex.reset(); // the frame on screen is a copy of the buffered one
    AVPFrameChoice lateFramesComing = choiceAt(25, {5, 6, 22}, 5, 10.0);
    // The newest frame came in 200 ms ago, so decoding is still delivering and the picture may be
    // held for longer than half a second.
    lateFramesComing.newestDecodedAtNs = inFrame(20);
    AVPFrameChoice lateFramesStopped = choiceAt(25, {5, 6, 7}, 5, 10.0);
    // The newest frame came in 560 ms ago, which counts as decoding having stopped.
    lateFramesStopped.newestDecodedAtNs = inFrame(11);
    AVPFrameChoice lateFramesTooLong = choiceAt(60, {5, 6, 57}, 5, 10.0);
    // A frame came in 40 ms ago, but frame 6 was due at 240 ms and the clock is at 2401 ms. Past
    // two seconds, incoming frames no longer put off the pause.
    lateFramesTooLong.newestDecodedAtNs = inFrame(59);
    // Started from frame 0: the first second runs through frame 25.
    const auto firstSecond = [](AVPFrameChoice choice) {
        // The limit is compared with the clock's frame, not with the number of frames shown: clock
        // frame 25 still falls under the first-second rules, 27 does not.
        choice.inTurnThrough = 25;
        return choice;
    };
    // The passed-over count is the frames strictly between the one on screen and the one chosen,
    // or the clock's when it is not decoded: from 5 to 9 it is 9 - 5 - 1 = 3. A buffered frame
    // less than one frame late may still go up, so at clock frame 9 frame 8 is shown but frame 7
    // is not. When a frame beyond the clock is buffered, the missing ones count as a gap in the
    // stream, and the newest frame before the gap stands however late it is.
    const Case cases[] = {
            {"the clock has not started", notStarted, Action::Keep, 0, 0, false},
            {"the frame on screen still covers the clock", choiceAt(5, {5, 6}, 5, 10.0), Action::Keep, 0, 0,
             false},
            {"the next frame", choiceAt(6, {5, 6, 7}, 5, 10.0), Action::ShowBuffered, 6, 0, false},
            {"a clock that ran ahead skips frames", choiceAt(9, {5, 6, 7, 8, 9, 10}, 5, 10.0),
             Action::ShowBuffered, 9, 3, false},
            {"the first frame", choiceAt(0, {0, 1}, std::nullopt, 10.0), Action::ShowBuffered, 0, 0, false},
            {"a gap in the stream holds the frame on screen", choiceAt(7, {5, 8}, 5, 10.0), Action::Keep, 0,
             0, false},
            {"a gap in the stream after the frame on screen", choiceAt(7, {5, 6, 9}, 5, 10.0),
             Action::ShowBuffered, 6, 0, false},
            {"a gap, the frame on screen not the buffered one", shownNotBuffered, Action::ShowBuffered, 5, 0,
             false},
            {"not decoded: the picture holds, the clock runs on", choiceAt(8, {5}, 5, 10.0),
             Action::NotDecoded, 8, 2, false},
            {"not decoded, the picture held half a second behind the clock", choiceAt(19, {5}, 5, 10.0),
             Action::NotDecoded, 19, 13, true},
            {"the frame before the clock's, less than a frame late", choiceAt(9, {5, 6, 7, 8}, 5, 10.0),
             Action::ShowBuffered, 8, 2, false},
            {"decoded more than a frame late: the picture holds", choiceAt(9, {5, 6, 7}, 5, 10.0),
             Action::NotDecoded, 9, 3, false},
            {"decoded too late, the picture held too long", choiceAt(25, {5, 6, 7}, 5, 10.0),
             Action::NotDecoded, 25, 19, true},
            {"decoded too late, the picture held long, frames still coming in", lateFramesComing,
             Action::NotDecoded, 25, 19, false},
            {"decoded too late, nothing come in for half a second", lateFramesStopped, Action::NotDecoded, 25,
             19, true},
            {"frames coming in, the picture held two seconds", lateFramesTooLong, Action::NotDecoded, 60, 54,
             true},
            {"not decoded, within the margin of the end", choiceAt(6, {5}, 5, 0.6), Action::NotDecoded, 6, 0,
             false},
            {"the picture held too long, the clock within the margin of the end", choiceAt(240, {5}, 5, 10.0),
             Action::NotDecoded, 240, 234, false},
            {"resumed after a wait: the picture from before it is not late yet", justResumed,
             Action::NotDecoded, 30, 24, false},
            {"resumed after a wait, half a second with nothing since", resumedLongAgo, Action::NotDecoded, 30,
             24, true},
            {"not decoded, nothing shown yet", choiceAt(0, {}, std::nullopt, 10.0), Action::NotDecoded, 0, 0,
             true},
            {"not decoded, the duration unknown", choiceAt(6, {5}, 5, 0.0), Action::NotDecoded, 6, 0, false},
            {"the clock at the end", choiceAt(250, {249}, 249, 10.0), Action::End, 0, 0, false},
            {"first second: a late frame follows the one on screen",
             firstSecond(choiceAt(9, {5, 6, 7}, 5, 10.0)), Action::ShowBuffered, 6, 0, false},
            {"first second: the clock's frame decoded goes up, not the next in turn",
             firstSecond(choiceAt(9, {5, 6, 7, 8, 9}, 5, 10.0)), Action::ShowBuffered, 9, 3, false},
            {"first second: the frame before the clock's goes up, not the next in turn",
             firstSecond(choiceAt(9, {5, 6, 7, 8}, 5, 10.0)), Action::ShowBuffered, 8, 2, false},
            {"first second of clock time over, though few frames were shown",
             firstSecond(choiceAt(27, {5, 6, 7}, 5, 10.0)), Action::NotDecoded, 27, 21, true},
            {"first second: the next in turn not decoded yet", firstSecond(choiceAt(9, {5}, 5, 10.0)),
             Action::NotDecoded, 9, 3, false},
            {"first second: nothing come in for half a second, the picture less than two seconds behind",
             firstSecond(choiceAt(25, {5}, 5, 10.0)), Action::NotDecoded, 25, 19, false},
            {"first second: the picture two seconds behind", firstSecond(choiceAt(60, {5}, 5, 10.0)),
             Action::NotDecoded, 60, 54, true},
            {"first second over: late frames are passed over",
             firstSecond(choiceAt(30, {25, 26, 27}, 25, 10.0)), Action::NotDecoded, 30, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AVPFrameChoice::Outcome outcome = c.choice.choose();
        EXPECT_EQ(outcome.action, c.action);
        // The index must be proved in range before the buffer is read with it, hence the ASSERT.
        if (c.action == Action::ShowBuffered) {
            ASSERT_LT(outcome.index, c.choice.buffered.size());
            EXPECT_EQ(c.choice.buffered[outcome.index], c.number);
        }
        // Keep and End choose no new frame, so the zeros in their table rows are fillers and are
        // not compared.
        if (c.action == Action::ShowBuffered || c.action == Action::NotDecoded) {
            EXPECT_EQ(outcome.number, c.number);
            EXPECT_EQ(outcome.passedOver, c.passedOver);
        }
        // At clock frame 19 the time is 761 ms and frame 6 was due at 240 ms, so the picture has
        // been held 521 ms, over the half-second limit. Clock frame 240 asks for no pause despite
        // a longer hold, because only 399 ms of the clip remain. In the first second the
        // half-second limit does not apply: clock frame 25 is 761 ms behind without a pause.
        EXPECT_EQ(outcome.pauseForBuffering, c.pauseForBuffering);
        // None of these cases has the reader at the end of its media, so the stated duration must
        // stand.
        EXPECT_FALSE(outcome.durationShortened);
    }
}

// The reader is told the clock's frame, or in the first second after a start the next frame in
// turn when the picture is behind the clock, so that it leaves out none the picture has to show.
TEST(AVPFrameChoiceTest, TheReaderIsToldTheFrameThePictureNeedsNext)
{
    AVPFrameChoice choice = choiceAt(9, {5}, 5, 10.0);
    EXPECT_EQ(choice.frameWantedAt(9), 9u);
    choice.inTurnThrough = 25;
    // Neither frame 9 nor frame 8 is decoded, so the picture will go on with 6; a reader told 9
    // could leave out 6 to 8.
    EXPECT_EQ(choice.frameWantedAt(9), 6u);
    // The picture already stands on the clock's frame, so there is nothing to catch up on.
    EXPECT_EQ(choice.frameWantedAt(5), 5u);
    EXPECT_EQ(choice.frameWantedAt(30), 30u) << "the first second of clock time is over";
    // Frame 8 would now be shown at clock frame 9, so frames 6 and 7 are no longer needed in turn
    // and the reader can move on with the clock.
    choice.buffered = {5, 6, 7, 8};
    EXPECT_EQ(choice.frameWantedAt(9), 9u) << "the frame before the clock's is decoded";
}

// Whatever the clip's rate against the display's, a start from a paused picture on the location
// or a few frames behind it: once the clock's frame is decoded the picture keeps within a frame
// of the clock from the first refresh on, through the first seconds as after them.
TEST(AVPFrameChoiceTest, WithTheClocksFrameDecodedThePictureKeepsWithinAFrameOfIt)
{
    struct Rate {
        uint64_t frames;
        uint64_t seconds;
    };
    // The rates reach from below the display's to far above it. At 240 frames a second on 30 Hz
    // the clock moves 8 frames per refresh, so showing each frame in turn would fall behind at
    // once.
    const Rate clipRates[] = {{24, 1}, {25, 1}, {50, 1}, {60000, 1001}, {60, 1}, {72, 1}, {120, 1}, {240, 1}};
    const int64_t displayRates[] = {30, 50, 60};
    const uint64_t pictureBehind[] = {0, 4};
    for (const Rate& rate : clipRates) {
        for (const int64_t hz : displayRates) {
            for (const uint64_t behind : pictureBehind) {
                SCOPED_TRACE(testing::Message() << rate.frames << "/" << rate.seconds << " fps on " << hz
                                                << " Hz, the picture " << behind << " frames behind");
                const AVPTimeLine line(rate.frames, rate.seconds);
                const uint64_t location = 100;
                uint64_t shown = location - behind;
                AVPPlayTimeFrameChoice playTime;
                const int64_t startNs = 5'000'000'000;
                playTime.playStarts(startNs, line, line.secondsOfFrame(location), shown);
                // Three seconds of refreshes cover the first second, when late frames may be shown
                // in turn, and the time after it.
                for (int64_t refresh = 0; refresh < 3 * hz; ++refresh) {
                    // Multiplying before dividing keeps the rounding below 1 ns at each refresh
                    // instead of letting it add up at 60 Hz, where the period is not a whole
                    // number of nanoseconds.
                    const int64_t nowNs = startNs + refresh * 1'000'000'000 / hz;
                    const uint64_t k = line.frameAtNs(playTime.presentationTimeNs(nowNs));
                    AVPPlayTimeFrameChoice::Decoded decoded;
                    // The list starts at the frame on screen, which is why shownIndex is 0 below,
                    // and runs 8 past the clock, so the clock's own frame is in it.
                    for (uint64_t number = shown; number <= k + 8; ++number) {
                        decoded.numbers.push_back(number); // decoding runs ahead of the clock
                    }
                    decoded.shown = shown;
                    decoded.shownIndex = 0;
                    const AVPFrameChoice choice = playTime.frameChoice(nowNs, line, 60.0, decoded, false);
                    const AVPFrameChoice::Outcome outcome = choice.choose();
                    // With the clock's frame decoded, a NotDecoded or End answer would be wrong.
                    // ASSERT stops here because each later refresh builds on this one.
                    ASSERT_TRUE(outcome.action == Action::Keep || outcome.action == Action::ShowBuffered)
                            << "refresh " << refresh;
                    if (outcome.action == Action::ShowBuffered) {
                        shown = outcome.number;
                    }
                    // Both bounds add 1 rather than subtract, since a difference of unsigned frame
                    // numbers would wrap round below zero.
                    ASSERT_LE(k, shown + 1) << "refresh " << refresh << ": the picture behind the clock";
                    ASSERT_LE(shown, k + 1) << "refresh " << refresh << ": the picture ahead of the clock";
                    // This choice still holds the picture from before the refresh, up to 4 frames
                    // back at the start. The reader must be told the clock's frame even so, not
                    // the next one in turn.
                    ASSERT_EQ(choice.frameWantedAt(k), k) << "refresh " << refresh;
                }
            }
        }
    }
}

// A reader that reaches the end of its media before the stated duration (or with none stated)
// ends the clip after the last frame it gave; only once the clock is past that frame and no
// later one is buffered.
TEST(AVPFrameChoiceTest, EndsWhereTheFramesRunOut)
{
    struct Case {
        std::string what;
        uint64_t clockFrame;
        std::vector<uint64_t> buffered;
        double duration;
        bool readerAtEnd;
        Action action;
        bool shortened;
    };
    // Frame 5 is on screen in each case. The clip is cut short only when the reader is at its end,
    // the clock is past frame 5 and no later frame waits; change one of these and the stated
    // duration stays.
    const Case cases[] = {
            {"frames ran out before the stated end", 8, {3, 4, 5}, 10.0, true, Action::End, true},
            {"frames ran out, no duration stated", 8, {3, 4, 5}, 0.0, true, Action::End, true},
            {"a later frame is still buffered", 6, {5, 6}, 10.0, true, Action::ShowBuffered, false},
            {"the frame on screen still covers the clock", 5, {5}, 0.0, true, Action::Keep, false},
            {"the reader has not reached the end", 8, {3, 4, 5}, 10.0, false, Action::NotDecoded, false},
            {"no duration and the reader going on", 8, {3, 4, 5}, 0.0, false, Action::NotDecoded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AVPFrameChoice choice = choiceAt(c.clockFrame, c.buffered, 5, c.duration);
        choice.readerAtEndOfMedia = c.readerAtEnd;
        const AVPFrameChoice::Outcome outcome = choice.choose();
        EXPECT_EQ(outcome.action, c.action);
        EXPECT_EQ(outcome.durationShortened, c.shortened);
        // The new end is the start of frame 6, just after the last frame given: 6 * 40 ms = 0.24
        // s. Otherwise the duration comes back as it went in, including 0.0 for unknown.
        EXPECT_DOUBLE_EQ(outcome.duration, c.shortened ? kLine.secondsOfFrame(6) : c.duration);
    }
}

} // namespace
} // namespace pellix
