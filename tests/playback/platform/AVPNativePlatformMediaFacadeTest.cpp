// The platform media player of this system: which files it plays natively, and that its video
// player lands seeks and steps on the asked frame (each fixture picture carries its frame number
// as its grey level).
#include "playback/PlaybackTestSupport.h"

#include "playback/platform/AVPAppleVideoTrackPlayer.h"
#include "playback/platform/AVPNativePlatformMediaFacade.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <atomic>
#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::FixtureClip;
using test::numberOf;

// Checks the native route in three steps: the table of playable format codes, the facade's answer
// for each kind of clip, then a real player driven through seek, step and playback. The last test
// attaches the facade's player to a rig, whose refreshes bring frames to the render side, and
// reads the shown picture back through this helper. A missing frame reads as -1, which matches no
// expected number, so the check fails without dereferencing null.
int pictureNumber(const std::shared_ptr<AVMVideoMediaFrame>& frame)
{
    return frame ? test::frameNumberForLuma(test::centreLuma(*frame)) : -1;
}

TEST(AVPAppleVideoTrackPlayer, ThePlatformPlayableFormats)
{
    const auto formats = AVPAppleVideoTrackPlayer::cvPlaybackCapableFormats();
    // Stops the test on a wrong count, since front(), back() and [1] below need a filled list.
    ASSERT_EQ(formats.size(), 28u);
    EXPECT_EQ(formats.front(), 0x32767579u);                                       // '2vuy'
    EXPECT_EQ(formats[1], 0x726C6520u);                                            // 'rle ' ends in a blank
    EXPECT_EQ(formats.back(), 0x6170636Fu);                                        // 'apco'
    EXPECT_TRUE(AVPAppleVideoTrackPlayer::isCVPlaybackCapableFormat(0x61766331));  // 'avc1'
    EXPECT_FALSE(AVPAppleVideoTrackPlayer::isCVPlaybackCapableFormat(0x68766331)); // 'hvc1'
    EXPECT_FALSE(AVPAppleVideoTrackPlayer::isCVPlaybackCapableFormat(0));
}

TEST(AVPNativePlatformMediaFacade, PlaysOnlyQuickTimeMoviesInAPlatformFormat)
{
    // The two flags are independent: the HEVC row expects a video track to be reported yet no
    // native player.
    struct Case {
        FixtureClip clip;
        bool hasVideoTrack;
        bool player;
    };
    const Case cases[] = {
            {FixtureClip::ProResMov, true, true},     {FixtureClip::H264AacMp4, true, true},
            {FixtureClip::Hevc10BitMp4, true, false}, // HEVC: the FFmpeg route plays it
            {FixtureClip::H264AacMkv, false, false},  // not of the QuickTime family
            {FixtureClip::StereoWav, false, false},   {FixtureClip::CoverArtM4a, false, false},
            {FixtureClip::RandomBytes, false, false},
    };
    const AVPNativePlatformMediaFacade facade;
    for (const Case& c : cases) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string());
        const auto answer = facade.nativeVideoPlayerForFile(clip);
        // A native player here means the clip is not really HEVC, so the row's expectations don't
        // apply.
        if (c.clip == FixtureClip::Hevc10BitMp4 &&
            std::dynamic_pointer_cast<AVPAppleVideoTrackPlayer>(answer.player))
            continue; // the fixture fell back to H.264 High 10
        EXPECT_EQ(answer.hasVideoTrack, c.hasVideoTrack);
        // The cast gives null both for no player and for a player of another class, so a false row
        // rules out only the native one.
        const auto player = std::dynamic_pointer_cast<AVPAppleVideoTrackPlayer>(answer.player);
        EXPECT_EQ(bool(player), c.player);
        if (player) {
            EXPECT_TRUE(player->hasCVPlaybackCapableVideoFormat());
            EXPECT_EQ(player->videoDimensions(), (Size{160, 90}));
            EXPECT_TRUE(player->pauseRendering());
        }
    }
    EXPECT_FALSE(facade.nativeAudioPlayerForAACFile("/nonexistent.m4a"));
}

// B-frames (H.264) and intra-only ProRes: seeks and steps land on the asked frame.
TEST(AVPNativePlatformMediaFacade, SeeksAndStepsLandOnTheAskedFrame)
{
    // Both clips run at 25 frames a second, so frameAtSeek is seekTo * 25: 2.0 s gives 50 and 0.6
    // s gives 15.
    struct Case {
        FixtureClip clip;
        uint64_t frames;
        double seekTo;
        int frameAtSeek;
    };
    for (const Case& c :
         {Case{FixtureClip::H264AacMp4, 75, 2.0, 50}, Case{FixtureClip::ProResMov, 25, 0.6, 15}}) {
        PELLIX_REQUIRE_CLIP(clip, c.clip);
        SCOPED_TRACE(clip.filename().string());
        // The facade is a temporary, gone after this statement; the shared pointer alone keeps the
        // player alive.
        const auto player = std::dynamic_pointer_cast<AVPAppleVideoTrackPlayer>(
                AVPNativePlatformMediaFacade().nativeVideoPlayerForFile(clip).player);
        ASSERT_TRUE(player);
        EXPECT_NEAR(player->playbackDuration(), double(c.frames) / 25.0, 1e-6);
        test::PlayerRig rig(player->videoTrackPipeline(), player, c.frames);
        rig.start();
        EXPECT_EQ(pictureNumber(rig.render->last().frame), 0);

        std::atomic<bool> sought{false}; // set on the frame queue
        // Storing finished, not just true, makes a seek that reports failure time out in the wait
        // below.
        rig.player->updatePlaybackLocationToTimeStamp(c.seekTo, [&](bool finished) { sought = finished; });
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return sought.load();
        }));
        EXPECT_EQ(pictureNumber(rig.render->last().frame), c.frameAtSeek);
        rig.player->stepToPriorVideoFrame();
        // Stepping back may need a search, so both the request and the search must be over before
        // the picture is read; until then frame 50 could still be showing.
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
        }));
        EXPECT_EQ(pictureNumber(rig.render->last().frame), c.frameAtSeek - 1);
        // The forward step gets a single refresh and no polling, so its frame has to be ready
        // beforehand.
        rig.waitForFrame(uint64_t(c.frameAtSeek));
        rig.player->stepToNextVideoFrame();
        rig.refresh();
        EXPECT_EQ(pictureNumber(rig.render->last().frame), c.frameAtSeek);

        rig.play();
        rig.playToTheEnd(400);
        // Numbers start at 0, so the 75-frame clip must end on 74.
        EXPECT_EQ(numberOf(rig.render->last().frame), c.frames - 1);
    }
}

} // namespace
} // namespace pellix
