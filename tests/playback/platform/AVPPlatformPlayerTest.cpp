// The platform media player of this system: what it opens of a file, and that an exact seek puts
// the asked frame on screen (H.264 with B-frames, ProRes) with the sound on the same media time,
// within 2 ms, while they play; and that other rates move the picture that many times as fast,
// forwards or backwards, silent, stopping at the ends.
#include "playback/PlaybackTestSupport.h"

#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/platform/AVPAppleVideoTrackPlayer.h"
#include "playback/platform/AVPPlatformPlayer.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pellix {
namespace {

using test::FixtureClip;

TEST(AVPPlatformPlayer, OpensThePictureAndEveryChannelOfTheFile)
{
    struct Case {
        FixtureClip clip;
        bool withVideo;
        bool opens;
        bool picture;
        size_t tracks;
        size_t channels;
    };
    const Case cases[] = {
            {FixtureClip::H264AacMp4, true, true, true, 1, 2},
            {FixtureClip::H264AacMp4, false, true, false, 1, 2}, // sound only when asked so
            {FixtureClip::ManyAudioMov, true, true, true, 8, 8},
            {FixtureClip::StereoWav, true, true, false, 1, 2},
            {FixtureClip::RandomBytes, true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string() + (c.withVideo ? " with video" : " sound only"));
        const auto player = std::make_shared<AVPPlatformPlayer>();
        EXPECT_EQ(player->replaceCurrentItemWithFileAtURL(clip, c.withVideo), c.opens);
        EXPECT_EQ(bool(player->videoPlayer()), c.picture);
        EXPECT_EQ(player->audioTrackCount(), c.tracks);
        EXPECT_EQ(player->channelPlayers().size(), c.channels);
        EXPECT_EQ(player->audioMix(), std::vector<float>(c.tracks, 1.0f));
        EXPECT_EQ(player->rate(), 0.0f);
        if (c.picture) {
            EXPECT_EQ(player->naturalSize(), (Size{160, 90}));
        }
    }
}

TEST(AVPPlatformPlayer, ASeekShowsTheAskedFrameAndTheSoundKeepsToThePicture)
{
    struct Case {
        FixtureClip clip;
        uint64_t frames;
        double seekTo; // inside the frame
        int frame;
    };
    for (const Case& c :
         {Case{FixtureClip::H264AacMp4, 75, 1.23, 30}, Case{FixtureClip::ProResMov, 25, 0.21, 5}}) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string());
        const auto player = std::make_shared<AVPPlatformPlayer>();
        ASSERT_TRUE(player->replaceCurrentItemWithFileAtURL(clip, true));
        const auto video = player->videoPlayer();
        ASSERT_TRUE(video);
        test::PlayerRig rig(video->videoTrackPipeline(), video, c.frames);
        rig.start();

        std::atomic<int> answers{0};
        std::atomic<bool> reached{false};
        player->seekToTime(c.seekTo, [&](bool finished) {
            reached = finished;
            ++answers;
        });
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return answers.load() > 0;
        }));
        EXPECT_TRUE(reached.load());
        EXPECT_EQ(answers.load(), 1);
        EXPECT_EQ(test::frameNumberForLuma(test::centreLuma(*rig.render->last().frame)), c.frame);
        const double frameStart = double(c.frame) / 25.0;
        for (const auto& channel : player->channelPlayers())
            EXPECT_NEAR(channel->playbackLocation(), frameStart, 1e-9);

        // Every frame to the end decoded first: the display's virtual time runs ahead of decoding.
        rig.waitForFrame(c.frames - 1);
        const int64_t start = rig.link.nowNs() + AVPCompositionPlayer::kStartLeadNs;
        player->playAtHostTime(start);
        EXPECT_EQ(player->rate(), 1.0f);
        for (int i = 0; i < 40; ++i) {
            rig.refresh();
            const int64_t now = rig.link.nowNs();
            EXPECT_NEAR(player->pictureTimeAtHostTime(now), player->soundTimeAtHostTime(now), 0.002)
                    << "refresh " << i;
        }
        // The picture's end pauses the sound too.
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return player->rate() == 0.0f;
        }));
        EXPECT_TRUE(video->pauseRendering());
        for (const auto& channel : player->channelPlayers())
            EXPECT_TRUE(channel->pauseRendering());
    }
}

// Frame n of the numbered clip is on screen.
bool showsFrame(test::PlayerRig& rig, int n)
{
    return test::eventually([&] {
        rig.refresh();
        const auto shown = rig.render->last().frame;
        return shown && test::frameNumberForLuma(test::centreLuma(*shown)) == n;
    });
}

TEST(AVPPlatformPlayer, OtherRatesMoveThePictureSilentlyAndStopAtTheEnds)
{
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4); // 75 frames at 25 fps
    const auto player = std::make_shared<AVPPlatformPlayer>();
    std::atomic<int64_t> now{1'000'000'000};
    player->setHostClock([&now] { return now.load(); });
    ASSERT_TRUE(player->replaceCurrentItemWithFileAtURL(clip, true));
    const auto video = player->videoPlayer();
    ASSERT_TRUE(video);
    test::PlayerRig rig(video->videoTrackPipeline(), video, 75);
    rig.start();
    const auto advance = [&](double seconds) { now += int64_t(seconds * 1e9); };
    const auto soundAt = [&](double seconds) {
        return test::eventually([&] {
            for (const auto& channel : player->channelPlayers()) {
                if (std::abs(channel->playbackLocation() - seconds) > 1e-9)
                    return false;
            }
            return true;
        });
    };

    player->setRate(4.0f);
    EXPECT_EQ(player->rate(), 4.0f);
    advance(0.25);
    EXPECT_TRUE(showsFrame(rig, 25)); // 1 s of the clip in a quarter second
    for (const auto& channel : player->channelPlayers())
        EXPECT_TRUE(channel->pauseRendering());
    player->setRate(-2.0f);
    EXPECT_EQ(player->rate(), -2.0f);
    advance(0.3);
    EXPECT_TRUE(showsFrame(rig, 10));

    // Leaving the rate puts the sound where the picture stands; then it plays at normal speed.
    player->setRate(0.0f);
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_TRUE(soundAt(0.4));
    player->setRate(1.0f);
    EXPECT_TRUE(test::eventually([&] { return player->rate() == 1.0f; }));
    player->pause();

    // Forwards to the end and backwards to the start, where the player pauses.
    player->setRate(6.0f);
    advance(1.0);
    EXPECT_TRUE(showsFrame(rig, 74));
    EXPECT_TRUE(test::eventually([&] { return player->rate() == 0.0f; }));
    EXPECT_TRUE(soundAt(74.0 / 25.0));
    player->setRate(-2.0f);
    advance(5.0);
    EXPECT_TRUE(showsFrame(rig, 0));
    EXPECT_TRUE(test::eventually([&] { return player->rate() == 0.0f; }));
    EXPECT_TRUE(soundAt(0.0));
    EXPECT_TRUE(video->pauseRendering());
}

} // namespace
} // namespace pellix
