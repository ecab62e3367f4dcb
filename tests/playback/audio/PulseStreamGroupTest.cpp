#include "playback/AVPPresentationClock.h"
#include "playback/audio/PulseStreamGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

using namespace pellix;

namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
constexpr double kFrameNs = 1e9 / PulseStreamGroup::kSampleRate;

} // namespace

// A sink whose sample clock runs fast or slow against the host's: the group's mapping of samples
// to host time, and so the sound, stays as it was set at the start, while the picture's clock
// takes up the drift without a step.
TEST(PulseStreamGroup, ThePictureFollowsADriftingSinkWhileTheSoundIsLeftAlone)
{
    for (const double drift : {500e-6, -500e-6}) {
        SCOPED_TRACE(drift);
        PulseStreamGroup group;
        const int64_t startNs = 10 * kSecondNs;
        group.markStarted();
        group.playbackClock().start(startNs);
        const auto sinkClock = group.sinkClock();
        AVPPresentationClock picture;
        picture.follow(sinkClock);
        picture.resume(startNs, 0);

        const int64_t stepNs = 20'000'000;
        const double latencyFrames = 0.15 * PulseStreamGroup::kSampleRate;
        int64_t previousNs = startNs;
        int64_t previousPictureNs = 0;
        double worstLateNs = 0.0;
        for (int64_t hostNs = startNs + stepNs; hostNs <= startNs + 120 * kSecondNs; hostNs += stepNs) {
            // What the sink has played by now, on its own clock, and what the output holds ahead
            // of it; the server counts the queued samples at the nominal rate.
            const double played = double(hostNs - startNs) / kFrameNs * (1.0 + drift);
            const auto written = uint64_t(played + latencyFrames);
            const double originNs =
                    double(hostNs) + (double(written) - played) * kFrameNs - double(written) * kFrameNs;
            group.noteOrigin(written, originNs, hostNs);
            group.noteWritten(written + 960);

            const int64_t pictureNs = picture.presentationTimeNs(hostNs);
            const double stepTakenNs = double(pictureNs - previousPictureNs);
            ASSERT_LE(std::abs(stepTakenNs - double(hostNs - previousNs)),
                      double(stepNs) * AVPSinkClockFollower::kMaxSlew + 2.0)
                    << "at " << double(hostNs - startNs) / 1e9 << " s";
            if (hostNs >= startNs + 60 * kSecondNs) {
                // The media time heard now: the samples played so far.
                const double heardNs = played * kFrameNs;
                worstLateNs = std::max(worstLateNs, std::abs(double(pictureNs) - heardNs));
            }
            previousNs = hostNs;
            previousPictureNs = pictureNs;
        }
        EXPECT_LT(worstLateNs, 1e6); // within a millisecond of the sound heard
        EXPECT_EQ(group.nextChangeAfter(0), PulseStreamGroup::kNoChange);
        EXPECT_EQ(group.hostTimeOfSample(48000 * 100) - group.hostTimeOfSample(0), 100 * kSecondNs);
        EXPECT_EQ(picture.hostTimeForPresentationTimeNs(picture.presentationTimeNs(startNs + 90 * kSecondNs)),
                  startNs + 90 * kSecondNs);
    }
}

TEST(PulseStreamGroup, AStartWaitsUntilTheReadingsHaveSettled)
{
    PulseStreamGroup group;
    EXPECT_FALSE(group.waitUntilSettled(1'000'000)); // never started: the wait ends at its bound

    group.markStarted();
    std::thread output([&group] {
        for (uint64_t i = 0; i < PulseStreamGroup::kReadings; ++i) {
            group.noteOrigin(i * 480, double(kSecondNs), kSecondNs + int64_t(i) * 10'000'000);
        }
    });
    EXPECT_TRUE(group.waitUntilSettled(60 * kSecondNs));
    output.join();
}

// A pause silences what the server holds of every member from one sample: the latest any member
// may not yet have been read from, chosen at the first member's pause and kept for the others;
// the next pause chooses anew, without members that left or cannot tell.
TEST(PulseStreamGroup, EveryMemberSilencesFromOneSampleAtAPause)
{
    PulseStreamGroup group;
    std::optional<uint64_t> first = 48'000, second = 48'310, third;
    group.addPauseMember(&first, [&first] { return first; });
    group.addPauseMember(&second, [&second] { return second; });
    group.addPauseMember(&third, [&third] { return third; });
    EXPECT_EQ(group.silenceFromForPause(), 48'310u);
    second = 49'000; // read on since, between the members' pauses
    EXPECT_EQ(group.silenceFromForPause(), 48'310u);

    group.endPauseSilence();
    group.removePauseMember(&second);
    first = 96'000;
    EXPECT_EQ(group.silenceFromForPause(), 96'000u);
    group.endPauseSilence();
    first.reset();
    EXPECT_EQ(group.silenceFromForPause(), 0u) << "no member can tell";
}
