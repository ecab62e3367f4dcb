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
