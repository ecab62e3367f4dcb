// The platform audio-file player: which files it takes, its per-track audio mix heard on a null
// sink, exact seeks, and pausing itself (and the composition it belongs to) at the end of its file.
#include "base/HostClock.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/audio/MonitorRecorder.h"
#include "playback/audio/PulseConnection.h"
#include "playback/composition/CompositionTestSupport.h"
#include "playback/platform/AVPAppleAudioAssetPlayer.h"
#include "playback/platform/AVPNativePlatformMediaFacade.h"
#include "playback/platform/AVPPlatformPlayer.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "support/RunFFmpeg.h"
#include "util/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

namespace pellix {
namespace {

using namespace std::chrono_literals;
using test::FixtureClip;

// Tone amplitudes (0.25 for a track heard alone) that tell heard from silent.
constexpr double kHeard = 0.02;
constexpr double kSilent = 0.005;

// An m4a of one AAC track per tone (amplitude 0.5, 48 kHz mono), each `seconds` long.
std::optional<std::filesystem::path> aacTracks(const test::TempDir& dir, std::vector<int> tones,
                                               double seconds)
{
    const auto path = dir / ("tones-" + std::to_string(tones.size()) + ".m4a");
    std::vector<std::string> args;
    for (int hz : tones) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "aevalsrc=0.5*sin(2*PI*" + std::to_string(hz) +
                                         "*t):s=48000:d=" + std::to_string(seconds)});
    }
    for (size_t i = 0; i < tones.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i)});
    args.insert(args.end(), {"-c:a", "aac", "-b:a", "128k", path.string()});
    if (!test::runFFmpeg(args))
        return std::nullopt;
    return path;
}

TEST(AVPAppleAudioAssetPlayer, TakesAACFilesOnly)
{
    test::TempDir dir;
    const auto twoTracksMade = aacTracks(dir, std::vector<int>{440, 1000}, 3.0);
    if (!twoTracksMade)
        GTEST_SKIP() << "ffmpeg cannot make an AAC file here";
    const std::filesystem::path& twoTracks = *twoTracksMade;
    const auto player = AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(twoTracks);
    ASSERT_TRUE(player);
    EXPECT_TRUE(player->isAACAudioFormat());
    EXPECT_EQ(player->audioTracks().size(), 2u);
    EXPECT_EQ(player->enabledAudioTrackIndexes(), (AVPAppleAudioAssetPlayer::TrackIndexes{0, 1}));
    EXPECT_TRUE(player->hasAudioCallBackToken());
    EXPECT_TRUE(player->playerAsset());
    EXPECT_NEAR(player->playbackDuration(), 3.0, 0.1);
    EXPECT_EQ(player->playbackLocation(), 0.0);
    EXPECT_TRUE(player->pauseRendering());
    EXPECT_EQ(player->playerPair()->player()->audioMix(), (std::vector<float>{1.0f, 1.0f}));

    // Files the platform opens without AAC give a player that is not used; others none.
    PELLIX_REQUIRE_CLIP(wav, FixtureClip::StereoWav);
    PELLIX_REQUIRE_CLIP(silentVideo, FixtureClip::Hevc10BitMp4);
    PELLIX_REQUIRE_CLIP(noise, FixtureClip::RandomBytes);
    for (const auto& file : {wav, silentVideo}) {
        const auto other = AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(file);
        ASSERT_TRUE(other) << file;
        EXPECT_FALSE(other->isAACAudioFormat()) << file;
    }
    EXPECT_FALSE(AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(noise));
    EXPECT_FALSE(AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(dir / "missing.m4a"));

    const AVPNativePlatformMediaFacade facade;
    EXPECT_TRUE(std::dynamic_pointer_cast<AVPAppleAudioAssetPlayer>(
            facade.nativeAudioPlayerForAACFile(twoTracks)));
    EXPECT_FALSE(facade.nativeAudioPlayerForAACFile(wav));
}

TEST(AVPAppleAudioAssetPlayer, SeeksExactlyInTheUnitsOfTheFile)
{
    test::TempDir dir;
    const auto fileMade = aacTracks(dir, std::vector<int>{440}, 4.0);
    if (!fileMade)
        GTEST_SKIP() << "ffmpeg cannot make an AAC file here";
    const std::filesystem::path& file = *fileMade;
    const auto player = AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(file);
    ASSERT_TRUE(player);
    std::atomic<int> answers{0};
    std::atomic<bool> finished{false};
    player->updatePlaybackLocationToTimeStamp(2.5, [&](bool done) {
        finished = done;
        ++answers;
    });
    ASSERT_TRUE(test::eventually([&] { return answers.load() == 1; }));
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(player->playbackLocation(), 2.5);
    EXPECT_NEAR(player->playerPair()->player()->currentTime(), 2.5, 1e-9);
    // Every channel of the file went there.
    for (const auto& channel : player->playerPair()->player()->channelPlayers())
        EXPECT_EQ(channel->playbackLocation(), 2.5);
}

class AudioFilePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        sink = test::PrivateNullSink::load();
        if (!sink || !PulseConnection::shared()->isReady())
            GTEST_SKIP() << "no sound server reachable (these tests run under scripts/with-services)";
        recorder = test::MonitorRecorder::open(sink->monitorName());
        ASSERT_NE(recorder, nullptr);
    }

    std::vector<float> listen()
    {
        std::this_thread::sleep_for(300ms); // what was written takes the stream's latency to be heard
        recorder->restart();
        return recorder->record(0.4);
    }

    std::unique_ptr<test::PrivateNullSink> sink; // goes last
    std::unique_ptr<test::MonitorRecorder> recorder;
};

TEST_F(AudioFilePlayback, EachTrackIsAudibleOnItsOwn)
{
    test::TempDir dir;
    const auto fileMade = aacTracks(dir, std::vector<int>{440, 1000}, 6.0);
    if (!fileMade)
        GTEST_SKIP() << "ffmpeg cannot make an AAC file here";
    const std::filesystem::path& file = *fileMade;
    const auto player = AVPAppleAudioAssetPlayer::audioPlayerWithAudioAssetFile(file);
    ASSERT_TRUE(player);
    player->playMediaAtHostTime(hostTimeNs() + AVPCompositionPlayer::kStartLeadNs);
    // A busy machine drops pieces of a recording: what is heard is weaker, what is muted stays silent.
    const auto both = listen();
    EXPECT_GT(test::toneAmplitudeNear(both, 440), kHeard);
    EXPECT_GT(test::toneAmplitudeNear(both, 1000), kHeard);

    // The mix with track 1 alone; then track 1's switch silenced and track 0's put back.
    player->configureAudioMixWithAudibleTrackIndicies({1}, 1.0);
    const auto second = listen();
    EXPECT_LT(test::toneAmplitudeNear(second, 440), kSilent);
    EXPECT_GT(test::toneAmplitudeNear(second, 1000), kHeard);
    player->audioTracks()[1]->setSilencePlayback(true);
    player->audioTracks()[0]->setSilencePlayback(false);
    const auto first = listen();
    EXPECT_GT(test::toneAmplitudeNear(first, 440), kHeard);
    EXPECT_LT(test::toneAmplitudeNear(first, 1000), kSilent);
    EXPECT_EQ(player->enabledAudioTrackIndexes(), (AVPAppleAudioAssetPlayer::TrackIndexes{0}));

    // Silence and back keeps the volume the user set: the audible track plays at it.
    player->setAudioVolume(0.5);
    player->setSilencePlayback(true);
    EXPECT_LT(test::toneAmplitudeNear(listen(), 440), kSilent);
    player->setSilencePlayback(false);
    EXPECT_EQ(player->playerPair()->player()->volume(), 0.5f);
    EXPECT_EQ(player->audioVolume(), 0.5);
    for (const auto& channel : player->playerPair()->player()->channelPlayers())
        EXPECT_EQ(channel->audioVolume(), channel->trackNumber() == 0 ? 0.5 : 0.0);
    player->forcePause();
}

TEST_F(AudioFilePlayback, AnExternalFileThatEndsFirstPausesTheComposition)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    test::TempDir dir;
    const auto fileMade = aacTracks(dir, std::vector<int>{1000}, 2.0);
    if (!fileMade)
        GTEST_SKIP() << "ffmpeg cannot make an AAC file here";
    const std::filesystem::path& file = *fileMade;
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    test::CompletionRecord record;
    player->forcePause();
    player->asynchronuslyConfigurePlayerForMultiMediaFileAtURL(clip, {file}, nullptr, record.handler());
    ASSERT_TRUE(record.waitForAnswer());
    const auto audio = player->audioTrackPlayers();
    ASSERT_FALSE(audio.empty());
    const auto aac = std::dynamic_pointer_cast<AVPAppleAudioAssetPlayer>(audio.front());
    ASSERT_TRUE(aac); // the platform players come first
    // The clip's own AAC sound stays on channel players of its reader.
    EXPECT_EQ(audio.size(), 3u);

    // Play waits while the picture still buffers (a slow build of the tests).
    ASSERT_TRUE(test::eventually([&] {
        if (player->pauseRendering())
            player->playMediaAtNormalForwardRate();
        return !player->pauseRendering();
    }));
    // Both sound: the external file's and the clip's own (440 Hz), which its channel players play.
    const auto heard = listen();
    EXPECT_GT(test::toneAmplitudeNear(heard, 1000), kHeard);
    EXPECT_GT(test::toneAmplitudeNear(heard, 440), kHeard);
    ASSERT_TRUE(test::eventually([&] { return player->pauseRendering(); }, 5s));
    // Within one observation interval (and a busy machine's delay) of the file's end.
    EXPECT_GE(aac->playbackLocation(), aac->playbackDuration());
    EXPECT_LT(aac->playbackLocation(), aac->playbackDuration() + 0.3);
    for (const auto& track : player->allTrackPlayers())
        EXPECT_TRUE(track->pauseRendering());
    EXPECT_EQ(aac->playerPair()->player()->rate(), 0.0f);
}

} // namespace
} // namespace pellix
