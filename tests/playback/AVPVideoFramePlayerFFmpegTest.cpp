// The frame player over a real FFmpeg pipeline: the pictures on screen are the frames the time
// line asks for (each fixture picture carries its frame number as its grey level).
#include "PlaybackTestSupport.h"

#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "readers/ffmpeg/ReaderHarness.h"

#include <atomic>
#include <gtest/gtest.h>

namespace pellix {
namespace {

using test::numberOf;

int pictureNumber(const std::shared_ptr<AVMVideoMediaFrame>& frame)
{
    return frame ? test::frameNumberForLuma(test::centreLuma(*frame)) : -1;
}

TEST(AVPVideoFramePlayerFFmpeg, PlaysSeeksAndStepsThroughADecodedClip)
{
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::H264AacMp4);
    auto asset = FFMAssetFileIOPipeline().assetForMediaFileAtURL(clip);
    ASSERT_NE(asset, nullptr);
    const auto pipelines = test::await<AVMAssetIOPipeline::TrackPipelines>([&](auto done) {
        AVMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<FFMAssetFileIOPipeline>(
                asset->tracks(), clip, std::nullopt, done);
    });
    ASSERT_FALSE(pipelines.empty());
    auto video = std::dynamic_pointer_cast<FFMAssetTrackIOPipeline>(pipelines[0]);
    ASSERT_NE(video, nullptr);
    auto player = AVPVideoFramePlayer::videoPlayerWithFFMAssetTrackIOPipeline(video);
    EXPECT_EQ(player->videoDimensions(), (Size{160, 90}));
    EXPECT_NEAR(player->playbackDuration(), 3.0, 1e-6);
    EXPECT_EQ(player->playbackFrameRate(), 25.0);

    test::PlayerRig rig(video, player, 75);
    rig.start();
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 0);
    rig.play();
    rig.playToTheEnd(400);
    EXPECT_EQ(rig.player->playbackLocation(), rig.player->playbackDuration());
    for (const auto& call : rig.render->calls()) {
        EXPECT_EQ(pictureNumber(call.frame), int(numberOf(call.frame)));
    }
    EXPECT_EQ(numberOf(rig.render->last().frame), 74u);

    // Back to 2 s: frame 50, found by moving the reader's read head.
    std::atomic<bool> sought{false}; // set on the frame queue
    rig.player->updatePlaybackLocationToTimeStamp(2.0, [&](bool finished) { sought = finished; });
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return sought.load();
    }));
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 50);

    rig.player->stepToPriorVideoFrame();
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
    }));
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 49);
    // The frames decoded on the way to 49 were kept: the steps after it show the right pictures.
    for (int expected = 48; expected >= 44; --expected) {
        rig.player->stepToPriorVideoFrame();
        ASSERT_TRUE(test::eventually([&] {
            rig.refresh();
            return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
        }));
        EXPECT_EQ(pictureNumber(rig.render->last().frame), expected);
    }
    rig.player->updatePlaybackLocationToTimeStamp(49 / 25.0);
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
    }));
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 49);
    rig.waitForFrame(50);
    rig.player->stepToNextVideoFrame();
    rig.refresh();
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 50);

    std::shared_ptr<AVMImage> image;
    rig.player->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
            [&](auto i) { image = std::move(i); });
    EXPECT_EQ(image, rig.render->last().frame->coreVideoCapableImage());

    // Playing on from there reaches the end again.
    rig.play();
    rig.playToTheEnd(400);
    EXPECT_EQ(pictureNumber(rig.render->last().frame), 74);
}

} // namespace
} // namespace pellix
