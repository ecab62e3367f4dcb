// Image volumes played below the application: the frame player playing, seeking and stepping
// through a generated picture sequence read by the image-sequence reader.
#include "ImageVolumePipelineSupport.h"
#include "PlaybackTestSupport.h"

#include "base/Log.h"
#include "media/model/AVMMutableComposition.h"
#include "playback/AVPPlaybackConstants.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeIOPipeline.h"
#include "support/ImageSequenceFixtures.h"

#include <atomic>
#include <gtest/gtest.h>

#include <fmt/format.h>

namespace pellix {
namespace {

using test::numberOf;
using test::ScratchFolder;

// Plays a sequence of the given kind through the frame player: every picture on screen is the one
// the time line asks for, a seek lands on its picture, and steps move one picture. 100 pictures at
// 25 fps last exactly 4 s.
void playSequence(const std::string& pattern, const std::string& pixelFormat, int count, int missing = -1)
{
    ScratchFolder folder("play");
    PELLIX_REQUIRE_FFMPEG(test::makeGreySequence(folder.path(), pattern, count, 64, 36, pixelFormat));
    auto files = test::sortedListing(folder.path());
    if (missing >= 0) {
        std::filesystem::remove(files.at(size_t(missing)));
        files.erase(files.begin() + missing);
    }
    auto volume = AVPImageVolume::imageVolumeAtURL(folder.path(),
                                                   AVPImageVolume::frameURLsFillingNumberingGaps(files));
    volume->setVideoFrameRate(0x70019); // 25 progressive
    Dictionary options;
    options.set(kAVMTotalNumberOfSecondsToBufferKey, int64_t(1));
    const test::ImageVolumePipeline built = test::buildImageVolumePipeline(volume, options);
    const auto& pipeline = built.pipeline;
    ASSERT_TRUE(pipeline);
    auto player =
            AVPVideoFramePlayer::videoPlayerWithImageVolumeTrackPipeline(pipeline, volume->nativeSize());
    EXPECT_NEAR(player->playbackDuration(), count / 25.0, 1e-6);
    test::PlayerRig rig(pipeline, player, uint64_t(count));
    rig.start();
    rig.play();
    rig.playToTheEnd(count * 4);
    for (const auto& call : rig.render->calls()) {
        const int shown = int(numberOf(call.frame));
        const int expected = shown == missing ? missing - 1 : shown;
        ASSERT_EQ(test::greyPictureNumber(call.frame), expected) << "frame " << shown;
    }
    EXPECT_EQ(numberOf(rig.render->last().frame), uint64_t(count - 1));

    std::atomic<bool> sought{false}; // set on the frame queue
    rig.player->updatePlaybackLocationToTimeStamp(2.0, [&](bool finished) { sought = finished; });
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return sought.load();
    }));
    EXPECT_EQ(test::greyPictureNumber(rig.render->last().frame), 50);
    rig.player->stepToPriorVideoFrame();
    ASSERT_TRUE(test::eventually([&] {
        rig.refresh();
        return !rig.player->pendingShuttleRequest() && !rig.player->videoFrameSearchInProgress();
    }));
    EXPECT_EQ(test::greyPictureNumber(rig.render->last().frame), 49);
}

TEST(AVPImageVolumePlaybackTest, JpegSequencePlaysSeeksAndSteps)
{
    playSequence("seq_%05d.jpg", "", 100);
}

TEST(AVPImageVolumePlaybackTest, SixteenBitTiffSequencePlays)
{
    playSequence("seq_%05d.tif", "rgb48le", 100);
}

TEST(AVPImageVolumePlaybackTest, TenBitDpxSequencePlays)
{
    playSequence("SHOT_%07d.dpx", "gbrp10le", 100);
}

TEST(AVPImageVolumePlaybackTest, AMissingPictureRepeatsThePreviousOne)
{
    LogCapture log;
    playSequence("seq_%05d.png", "rgb24", 100, 30);
    EXPECT_TRUE(log.contains("frame 30"));
}

} // namespace
} // namespace pellix
