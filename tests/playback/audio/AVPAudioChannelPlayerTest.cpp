#include "playback/audio/AVPAudioChannelPlayer.h"

#include "base/HostClock.h"
#include "playback/audio/AudioPlaybackTestSupport.h"

#include <gtest/gtest.h>

using namespace pellix;
using namespace pellix::test;

namespace {

constexpr int64_t kStart = 5'000'000'000; // host time playback starts at

// Renders of `size` samples, back to back from the start, `renders` of them, joined.
std::vector<float> renderRun(AVPAudioChannelPlayer& player, int64_t fromSample, uint32_t size, int renders)
{
    std::vector<float> all;
    for (int r = 0; r < renders; ++r) {
        auto part = renderAt(player, hostAtSample(kStart, fromSample + int64_t(r) * size), size);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The ramp from sample `first`, n of them.
std::vector<float> ramp(uint64_t first, size_t n)
{
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i) {
        values[i] = rampValue(first + i);
    }
    return values;
}

std::vector<float> slice(const std::vector<float>& v, size_t from, size_t n)
{
    return {v.begin() + long(from), v.begin() + long(from + n)};
}

} // namespace

TEST(AVPAudioChannelPlayer, StartsPausedSuppressedAtFullVolumeWithNoOutputTrackOrFrame)
{
    AudioTrackFixture f;
    auto player = f.player();
    EXPECT_TRUE(player->pauseRendering());
    EXPECT_TRUE(player->suppressPlayback());
    EXPECT_FALSE(player->silencePlayback());
    EXPECT_FALSE(player->isConfigured()); // no output without a connection
    EXPECT_EQ(player->audioVolume(), 1.0);
    EXPECT_EQ(player->renderCycleDuration(), 1.0);
    EXPECT_EQ(player->nativeBitRate(), AVPAudioPlayer::kUnknownBitRate);
    EXPECT_EQ(player->trackNumber(), AVPAudioChannelPlayer::kNoTrack);
    EXPECT_EQ(player->cachedBusNumber(), AVPAudioPacketPlayer::kNoRenderYet);
    EXPECT_EQ(player->lastRenderTime(), 0.0);
    EXPECT_EQ(player->audioChannel(), f.channel);
    EXPECT_EQ(player->dataSource().get(), static_cast<AVMAudioPlaybackDataSource*>(player.get()));
    EXPECT_EQ(player->currentFrame(), nullptr);
}

TEST(AVPAudioChannelPlayer, SilenceObserversHearEverySetAndTheOutputLevelIsClamped)
{
    AudioTrackFixture f;
    auto player = f.player();
    std::vector<bool> heard;
    auto subscription = player->observeSilencePlayback([&](const bool& silent) { heard.push_back(silent); });
    player->setSilencePlayback(true);
    player->setSilencePlayback(true);
    player->setSilencePlayback(false);
    EXPECT_EQ(heard, (std::vector<bool>{true, true, false}));

    for (auto [level, kept] : {std::pair{1.7, 1.0}, {-0.2, 0.0}, {0.4, 0.4}}) {
        player->modifyVolumeLevel(level);
        EXPECT_EQ(player->outputVolumeLevel(), kept) << level;
    }
}

TEST(AVPAudioChannelPlayer, PlaysFramesBackToBackAndReleasesEachASecondAfterItsEnd)
{
    AudioTrackFixture f;
    f.appendRamp(0, 3072, 1024); // three frames of 2048 bytes
    auto player = f.player();
    player->playMediaAtHostTime(kStart);

    // Renders of 700 samples cross frame boundaries; the last one runs out part way.
    auto out = renderRun(*player, 0, 700, 5);
    EXPECT_EQ(slice(out, 0, 3072), ramp(0, 3072));
    EXPECT_EQ(slice(out, 3072, 428), std::vector<float>(428, 0.0f));
    EXPECT_EQ(f.framesHeld(), 3u); // played, kept
    EXPECT_NEAR(player->renderCycleDuration(), 700.0 / kSampleRate, 1e-6);
    EXPECT_EQ(player->cachedBusNumber(), 0u);

    // Played on for more than a second, the frames go once they ended a second before the
    // sample reached, each asking the reader for more.
    AudioTrackFixture g;
    g.appendRamp(0, 96000, 1024);
    auto longer = g.player();
    longer->playMediaAtHostTime(kStart);
    EXPECT_EQ(renderRun(*longer, 0, 960, 75), ramp(0, 72000)); // 1.5 s
    // Of the 94 frames, the 23 that end by sample 23680 (a second before the end of the last
    // one played through, at 71680) are gone.
    EXPECT_EQ(g.framesHeld(), 94u - 23u);
    EXPECT_GE(g.reader().requests.load(), 23);
}

TEST(AVPAudioChannelPlayer, SoundSilencedAfterItWasRenderedIsPlayedAgainFromTheKeptFrames)
{
    // A pause silences on the server what was rendered ahead; play goes on from where the sound
    // heard ends, before the samples rendered last.
    AudioTrackFixture f;
    f.appendRamp(0, 48000, 1024);
    auto player = f.player();
    player->playMediaAtHostTime(kStart);
    renderRun(*player, 0, 960, 25); // 0.5 s rendered
    player->forcePause();
    player->updateCurrentPlaybackPointToTimeStamp(9600.0 / kSampleRate); // heard up to 0.2 s
    player->playMediaAtHostTime(kStart + 1'000'000'000);
    EXPECT_EQ(renderAt(*player, kStart + 1'000'000'000, 960), ramp(9600, 960));
    EXPECT_TRUE(f.reader().movesSoFar().empty());
}

TEST(AVPAudioChannelPlayer, OneFrameServesTwoRenders)
{
    AudioTrackFixture f;
    f.appendRamp(0, 3072, 1024);
    auto player = f.player();
    player->playMediaAtHostTime(kStart);
    renderRun(*player, 0, 512, 1);
    renderRun(*player, 512, 512, 1);
    EXPECT_EQ(player->currentFrame()->naturalInTime(), 1024.0 / kSampleRate);
}

TEST(AVPAudioChannelPlayer, PausedRendersConsumeNothingMutedOnesConsumeAlike)
{
    struct Case {
        bool pause;
        bool mute;
        bool consumed; // the reading went on to the third frame
    } cases[] = {{true, false, false}, {false, true, true}, {false, false, true}};
    for (const auto& c : cases) {
        AudioTrackFixture f;
        f.appendRamp(0, 4096, 1024);
        auto player = f.player();
        player->playMediaAtHostTime(kStart);
        player->setSilencePlayback(c.mute);
        if (c.pause) {
            player->forcePause();
        }
        auto out = renderRun(*player, 0, 1024, 2);
        const auto current = player->currentFrame();
        EXPECT_EQ(current && current->naturalInTime() == 2048.0 / kSampleRate, c.consumed)
                << c.pause << c.mute;
        if (c.pause || c.mute) {
            EXPECT_EQ(out, std::vector<float>(2048, 0.0f));
        }
    }
}

TEST(AVPAudioChannelPlayer, UnmutedChannelIsInStepAndTakesTheVolume)
{
    AudioTrackFixture f;
    f.appendRamp(0, 4096, 1024);
    auto player = f.player();
    player->playMediaAtHostTime(kStart);
    player->setSilencePlayback(true);
    renderRun(*player, 0, 1024, 2);
    player->setSilencePlayback(false);
    player->setAudioVolume(0.5);
    auto out = renderRun(*player, 2048, 1024, 1);
    auto expected = ramp(2048, 1024);
    for (auto& v : expected) {
        v *= 0.5f;
    }
    EXPECT_EQ(out, expected);
}

TEST(AVPAudioChannelPlayer, UnpausedBeforeItsStartTimeItPlaysFromTheStartTime)
{
    // Players started together: starting the first unpauses the others before their own start
    // comes. What they render meanwhile is already timed from the start, so nothing is moved
    // when it comes.
    AudioTrackFixture f;
    f.appendRamp(0, 4096, 1024);
    auto player = f.player();
    const int64_t start = hostTimeNs() + 10'000'000'000; // well after the unpause
    EXPECT_EQ(AVPAudioChannelPlayer::prepareToStartTogether({player}, start), start);
    player->setPauseRendering(false);
    const auto early = renderAt(*player, hostAtSample(start, -256), 1024);
    player->playMediaAtHostTime(start);
    const auto late = renderAt(*player, hostAtSample(start, 768), 1024);
    EXPECT_EQ(slice(early, 0, 256), std::vector<float>(256, 0.0f));
    EXPECT_EQ(slice(early, 256, 768), ramp(0, 768));
    EXPECT_EQ(late, ramp(768, 1024));
}

TEST(AVPAudioChannelPlayer, AStartThatComesLateLosesNoneOfItsSound)
{
    // Resuming on a busy machine: the output writes on past the chosen start time before the
    // start itself comes. What it wrote from that time on is the start's sound already, and the
    // start goes on from there (a sink time estimate 20 samples off is no reason to move).
    AudioTrackFixture f;
    f.appendRamp(0, 4096, 1024);
    auto player = f.player();
    player->forcePause();
    const int64_t start = hostTimeNs() + 10'000'000'000;
    EXPECT_EQ(AVPAudioChannelPlayer::prepareToStartTogether({player}, start), start);
    const auto early = renderAt(*player, hostAtSample(start, -256), 1024); // the start not yet come
    player->playMediaAtHostTime(start);
    const auto late = renderAt(*player, hostAtSample(start, 768 + 20), 1024);
    EXPECT_EQ(slice(early, 0, 256), std::vector<float>(256, 0.0f));
    EXPECT_EQ(slice(early, 256, 768), ramp(0, 768));
    EXPECT_EQ(late, ramp(768, 1024));
}

TEST(AVPAudioChannelPlayer, ASecondCopyOfAFrameIsSkipped)
{
    // Two channel players of one track that both move the reader can leave a frame twice.
    AudioTrackFixture f;
    f.appendRamp(0, 2048, 1024);
    f.append(rampFrame(1024, 1024));
    f.appendRamp(2048, 3072, 1024);
    auto player = f.player();
    player->playMediaAtHostTime(kStart);
    EXPECT_EQ(renderRun(*player, 0, 768, 4), ramp(0, 3072));
}

TEST(AVPAudioChannelPlayer, SamplesBeforeTheStartTimeAreSilent)
{
    AudioTrackFixture f;
    f.appendRamp(0, 2048, 1024);
    auto player = f.player();
    player->playMediaAtHostTime(kStart);
    auto out = renderAt(*player, hostAtSample(kStart, -100), 512);
    EXPECT_EQ(slice(out, 0, 100), std::vector<float>(100, 0.0f));
    EXPECT_EQ(slice(out, 100, 412), ramp(0, 412));
}

TEST(AVPAudioChannelPlayer, StarvedChannelPlaysAgainInStepWhenFramesArrive)
{
    AudioTrackFixture f;
    f.appendRamp(0, 2048, 1024);
    auto player = f.player();
    player->playMediaAtHostTime(kStart);
    EXPECT_EQ(renderRun(*player, 0, 1024, 2), ramp(0, 2048));
    EXPECT_EQ(renderRun(*player, 2048, 1024, 2), std::vector<float>(2048, 0.0f)); // dry
    EXPECT_EQ(player->currentFrame(), nullptr);

    // The late frames arrive: what was due while the channel was dry is skipped.
    f.appendRamp(2048, 6144, 1024);
    EXPECT_EQ(renderRun(*player, 4096, 1024, 1), ramp(4096, 1024));
    EXPECT_EQ(f.framesHeld(), 2u); // the two skipped are gone; the one played is kept, the last due
}

TEST(AVPAudioChannelPlayer, ATimeStampPastTheToleranceIsFollowedAtOnce)
{
    struct Case {
        int64_t late;
        uint64_t firstSample;
    } cases[] = {{96, 1024}, {-96, 1024}, {2400, 1024 + 2400}};
    for (const auto& c : cases) {
        AudioTrackFixture f;
        f.appendRamp(0, 9216, 1024);
        auto player = f.player();
        player->playMediaAtHostTime(kStart);
        renderRun(*player, 0, 1024, 1);
        auto out = renderAt(*player, hostAtSample(kStart, 1024 + c.late), 1024);
        EXPECT_EQ(out.front(), rampValue(c.firstSample)) << c.late;
    }
}

TEST(AVPAudioChannelPlayer, SmallOffsetsAndJitterArePlayedStraightThrough)
{
    // Stamps 1 ms late or early, with a jitter of ±10 samples, for 120 renders of 512 samples:
    // every sample follows the one before (the ramp wraps at 2^15), none left out or held.
    for (int64_t offset : {48, -48, 0}) {
        AudioTrackFixture f;
        f.appendRamp(0, 121 * 512, 1024);
        auto player = f.player();
        player->playMediaAtHostTime(kStart);
        float last = renderRun(*player, 0, 512, 1).back();
        for (int64_t r = 1; r <= 120; ++r) {
            const int64_t jitter = r % 2 ? 10 : -10;
            const auto out = renderAt(*player, hostAtSample(kStart, r * 512 + offset + jitter), 512);
            for (const float sample : out) {
                const float step = (sample - last) * 32768;
                ASSERT_TRUE(step == 1.0f || step == -32767.0f) << offset << " render " << r;
                last = sample;
            }
        }
    }
}

TEST(AVPAudioChannelPlayer, SeekWithinTheBufferedFramesPlaysFromTheTime)
{
    AudioTrackFixture f;
    f.appendRamp(0, 4096, 1024);
    auto player = f.player();
    bool answered = false;
    player->updatePlaybackLocationToTimeStamp(1500.0 / kSampleRate, [&](bool done) { answered = done; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(player->playbackLocation(), 1500.0 / kSampleRate);
    player->playMediaAtHostTime(kStart);
    EXPECT_EQ(renderAt(*player, kStart, 512), ramp(1500, 512));
    EXPECT_EQ(f.framesHeld(), 3u);
    EXPECT_TRUE(f.reader().movesSoFar().empty());

    // The data-source form moves within the buffered frames too, from the host time it is made.
    player->updateCurrentPlaybackPointToTimeStamp(3000.0 / kSampleRate);
    const float first = renderAt(*player, hostTimeNs(), 512).front();
    EXPECT_GE(first, rampValue(3000));
    EXPECT_LE(first, rampValue(3000 + 480)); // within 10 ms of the call
}

TEST(AVPAudioChannelPlayer, SeekOutsideTheBufferedFramesMovesTheReaderAndEmptiesTheChannel)
{
    AudioTrackFixture f;
    f.appendRamp(0, 4096, 1024);
    auto player = f.player();
    bool answered = false;
    player->updatePlaybackLocationToTimeStamp(1.0, [&](bool done) { answered = done; });
    EXPECT_TRUE(answered);
    ASSERT_TRUE(eventually([&] { return f.framesHeld() == 0; }));
    EXPECT_EQ(f.reader().movesSoFar(), std::vector<double>{1.0});

    player->playMediaAtHostTime(kStart);
    EXPECT_EQ(renderAt(*player, kStart, 512), std::vector<float>(512, 0.0f)); // nothing yet
    f.appendRamp(48000 + 512, 48000 + 4096, 1024);
    EXPECT_EQ(renderAt(*player, hostAtSample(kStart, 512), 512), ramp(48000 + 512, 512));
}
