// Picture and sound of one clip given one start time keep one media time: at each refresh of a
// display in virtual time, the time the picture stands at and the time of the sample heard then
// (audio rendered by hand at that host time) are within 2 ms, at the start of play and after
// seeks to a frame's start and into the middle of a frame.
#include "PlaybackTestSupport.h"
#include "playback/audio/AudioPlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pellix {
namespace {

using test::PlayerRig;

constexpr int64_t kToleranceSamples = 96; // 2 ms at 48 kHz
constexpr int64_t kLeadNs = 100'000'000;  // how far ahead of "now" play is given its start

// Renders the sound on from renderedToNs up to and including the host time, as an output would
// ask for it, and returns the media sample heard then, from the ramp's value (which wraps every
// 2^15 samples), taken nearest to the sample expected.
int64_t sampleHeard(AVPAudioChannelPlayer& audio, int64_t& renderedToNs, int64_t hostNs, int64_t expected)
{
    const int64_t count =
            std::max<int64_t>(0, std::llround(double(hostNs - renderedToNs) * test::kSampleRate / 1e9)) + 1;
    const float value = test::renderAt(audio, renderedToNs, uint32_t(count)).back();
    renderedToNs = test::hostAtSample(renderedToNs, count);
    const int64_t wrapped = int64_t(std::llround(value * 32768.0f));
    int64_t offset = (wrapped - expected) % 32768;
    if (offset < -16384)
        offset += 32768;
    if (offset >= 16384)
        offset -= 32768;
    return expected + offset;
}

void seekBoth(PlayerRig& rig, AVPAudioChannelPlayer& audio, double seconds)
{
    rig.player->forcePause();
    audio.forcePause();
    std::atomic<bool> done{false};
    rig.player->updatePlaybackLocationToTimeStamp(seconds, [&done](bool) { done = true; });
    // As the composition does: sound goes where the picture lands.
    audio.updatePlaybackLocationToTimeStamp(rig.player->frameStartForTimeStamp(seconds));
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return done.load();
    }));
}

// Plays both from one host time ahead, then checks a second of refreshes.
void playAndCompare(PlayerRig& rig, AVPAudioChannelPlayer& audio, const char* when)
{
    const int64_t start = rig.link.nowNs() + kLeadNs;
    rig.player->playMediaAtHostTime(start);
    audio.playMediaAtHostTime(start);
    int64_t renderedTo = start;
    int compared = 0;
    for (int i = 0; i < 66; ++i) {
        const double due =
                rig.player->presentationTimeAtHostTime(rig.link.nowNs() + rig.link.refreshPeriodNs());
        rig.waitForFrame(uint64_t(due * 30000 / 1001) + 1);
        rig.refresh();
        const int64_t now = rig.link.nowNs();
        if (now < start)
            continue; // the picture still shows where play starts; the sound is silent
        const double picture = rig.player->presentationTimeAtHostTime(now);
        const int64_t expected = std::llround(picture * test::kSampleRate);
        EXPECT_NEAR(double(sampleHeard(audio, renderedTo, now, expected)), double(expected),
                    double(kToleranceSamples))
                << when << " at refresh " << i;
        ++compared;
    }
    EXPECT_GT(compared, 50) << when;
}

TEST(AVPAudioVideoSync, PictureAndSoundMeetAtPlayStartAndAfterSeeks)
{
    // 10 s of 29.97 material, and 10 s of sound whose every sample tells its own time.
    PlayerRig rig({30000, 1000, 1001}, 300, 12);
    rig.start();
    test::AudioTrackFixture sound;
    sound.appendRamp(0, 10 * test::kSampleRate, 4800);
    auto audio = sound.player();

    playAndCompare(rig, *audio, "play start");
    seekBoth(rig, *audio, 150.0 * 1001 / 30000); // the start of frame 150
    playAndCompare(rig, *audio, "after a seek to a frame's start");
    seekBoth(rig, *audio, 200.4 * 1001 / 30000); // within frame 200
    playAndCompare(rig, *audio, "after a seek into a frame");
}

} // namespace
} // namespace pellix
