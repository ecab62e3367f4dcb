#include "playback/audio/AVPAudioPlaybackClock.h"

#include <gtest/gtest.h>

using namespace pellix;

TEST(AVPAudioPlaybackClock, RunsFromItsAnchorAndStandsStillWhenStopped)
{
    AVPAudioPlaybackClock clock;
    EXPECT_FALSE(clock.read().running);
    EXPECT_EQ(clock.read().secondsAt(1'000'000'000), 0.0);

    clock.moveTo(2.0, 0);
    clock.start(1'000'000'000);
    auto reading = clock.read();
    EXPECT_TRUE(reading.running);
    EXPECT_EQ(reading.secondsAt(500'000'000), 2.0); // before the anchor: its own time
    EXPECT_DOUBLE_EQ(reading.secondsAt(1'500'000'000), 2.5);

    // Stopped at 3.0 s: a pause of any length, then running again from there.
    clock.stop(2'000'000'000);
    EXPECT_DOUBLE_EQ(clock.read().secondsAt(9'000'000'000), 3.0);
    clock.startIfStopped(10'000'000'000);
    clock.startIfStopped(11'000'000'000); // already running: left alone
    EXPECT_DOUBLE_EQ(clock.read().secondsAt(10'250'000'000), 3.25);

    // A seek while running re-anchors at the new time.
    clock.moveTo(7.0, 12'000'000'000);
    EXPECT_DOUBLE_EQ(clock.read().secondsAt(12'100'000'000), 7.1);
}

TEST(AVPAudioPlaybackClock, EveryStartAndMoveIsANewGeneration)
{
    AVPAudioPlaybackClock clock;
    const uint64_t first = clock.read().generation;
    clock.start(0);
    clock.stop(10);
    clock.moveTo(1.0, 20);
    clock.startIfStopped(30);
    clock.startIfStopped(40);
    EXPECT_EQ(clock.read().generation, first + 3);
}

TEST(AVPAudioPlaybackClock, AStartAtAChosenTimeRestartsARunJustBegun)
{
    // Unpausing starts the clock at once; the start at the time picture and sound were given
    // then moves that run to begin there.
    AVPAudioPlaybackClock clock;
    clock.moveTo(4.0, 0);
    clock.startIfStopped(1'000'000'000);
    clock.start(1'080'000'000);
    EXPECT_DOUBLE_EQ(clock.read().secondsAt(1'050'000'000), 4.0);
    EXPECT_DOUBLE_EQ(clock.read().secondsAt(1'180'000'000), 4.1);
}

TEST(AVPAudioPlaybackClock, AnArmedStartHoldsARunBegunBeforeIt)
{
    struct Case {
        const char* what;
        int64_t armedNs;      // 0: none
        int64_t unpausedAtNs; // startIfStopped
        int64_t anchorNs;     // where the run begins
        uint64_t generations; // new ones, the start at 1.08 s included
    } cases[] = {
            {"not armed: the start moves the run", 0, 1'000'000'000, 1'080'000'000, 2},
            {"armed: the run waits for the start, which goes on with it", 1'080'000'000, 1'000'000'000,
             1'080'000'000, 0},
            {"armed in the past: ignored", 900'000'000, 1'000'000'000, 1'080'000'000, 2},
    };
    for (const auto& c : cases) {
        AVPAudioPlaybackClock clock;
        clock.moveTo(4.0, 0);
        const uint64_t first = clock.read().generation;
        if (c.armedNs) {
            clock.armStart(c.armedNs);
        }
        clock.startIfStopped(c.unpausedAtNs);
        if (c.armedNs > c.unpausedAtNs) {
            EXPECT_EQ(clock.read().anchorHostNs, c.armedNs) << c.what;
        }
        clock.start(1'080'000'000);
        EXPECT_EQ(clock.read().anchorHostNs, c.anchorNs) << c.what;
        EXPECT_DOUBLE_EQ(clock.read().secondsAt(1'180'000'000), 4.1) << c.what;
        EXPECT_EQ(clock.read().generation, first + c.generations) << c.what;
    }
    // A stop disarms: a later unpause runs from its own time.
    AVPAudioPlaybackClock clock;
    clock.armStart(2'000'000'000);
    clock.stop(1'000'000'000);
    clock.startIfStopped(1'500'000'000);
    EXPECT_EQ(clock.read().anchorHostNs, 1'500'000'000);
}

TEST(AVPAudioPlaybackClock, ReadingsShowTheArmedRunBeforeItsStart)
{
    // The output writes on while the start is on its way, and may pass the start's time before
    // the start comes (a busy machine): what it writes from that time on belongs to the run.
    AVPAudioPlaybackClock clock;
    clock.moveTo(4.0, 0);
    EXPECT_FALSE(clock.read().armedRun().running); // nothing armed: stopped
    clock.armStart(1'000'000'000);
    const auto armed = clock.read().armedRun();
    EXPECT_TRUE(armed.running);
    EXPECT_DOUBLE_EQ(armed.secondsAt(900'000'000), 4.0);
    EXPECT_DOUBLE_EQ(armed.secondsAt(1'100'000'000), 4.1);

    // The start, late, at the armed time: the same run, with no new placing.
    clock.start(1'000'000'000);
    const auto started = clock.read();
    EXPECT_EQ(started.generation, armed.generation);
    EXPECT_EQ(started.armedHostNs, 0);
    EXPECT_DOUBLE_EQ(started.secondsAt(1'200'000'000), armed.secondsAt(1'200'000'000));

    // A start at another time is a new run; a stop disarms.
    clock.stop(2'000'000'000);
    clock.armStart(3'000'000'000);
    clock.start(3'050'000'000);
    EXPECT_EQ(clock.read().generation, armed.generation + 1);
    clock.stop(4'000'000'000);
    clock.armStart(5'000'000'000);
    clock.stop(4'500'000'000);
    EXPECT_FALSE(clock.read().armedRun().running);
}

TEST(AVPAudioPlaybackClock, StoppedItRunsOnToWhereTheSoundWrittenEnds)
{
    struct Case {
        const char* what;
        int64_t toNs;
        double seconds; // where it then stands
        bool moved;     // a new generation: the renders place themselves there
    } cases[] = {
            {"80 ms of sound still heard", 2'080'000'000, 3.08, true},
            {"5 ms, less than renders let pass unplaced", 2'005'000'000, 3.005, true},
            {"the stop came 30 ms after the sound's end", 1'970'000'000, 2.97, true},
            {"where it stopped", 2'000'000'000, 3.0, false},
            {"further than any buffer holds: left alone", 3'100'000'000, 3.0, false},
            {"further back than any buffer holds: left alone", 900'000'000, 3.0, false},
    };
    for (const auto& c : cases) {
        AVPAudioPlaybackClock clock;
        clock.moveTo(2.0, 0);
        clock.start(1'000'000'000);
        clock.stop(2'000'000'000);
        clock.stop(2'010'000'000); // a second member's stop leaves it where the first stopped it
        const uint64_t stopped = clock.read().generation;
        clock.runOnTo(c.toNs);
        EXPECT_DOUBLE_EQ(clock.read().anchorSeconds, c.seconds) << c.what;
        EXPECT_EQ(clock.read().generation, stopped + (c.moved ? 1 : 0)) << c.what;
        clock.startIfStopped(5'000'000'000);
        EXPECT_DOUBLE_EQ(clock.read().secondsAt(5'100'000'000), c.seconds + 0.1) << c.what;
    }
    // A running clock is left alone.
    AVPAudioPlaybackClock running;
    running.start(0);
    running.runOnTo(100'000'000);
    EXPECT_EQ(running.read().anchorHostNs, 0);
}
