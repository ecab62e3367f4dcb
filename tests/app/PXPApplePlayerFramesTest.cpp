// The platform media player as the frame-management delegate of an image-generator reader: every
// frame handed over goes to its view and the reader is asked for the next, so one read shows the
// clip through to its last frame.
#include "app/PXPApplePlayer.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMVideoFrameRate.h"
#include "readers/platform/AVPImageGenerator.h"
#include "readers/platform/AVPVideoAssetTrackReader.h"
#include "playback/view/AVPOpenGLView.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "media/model/ModelTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace pellix {
namespace {

TEST(PXPApplePlayer, FramesOfAnImageGeneratorReaderGoToItsViewOneAfterAnother)
{
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::ProResMov); // 25 frames at 25 fps
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "test_app";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    AVPOpenGLView view;
    const auto player = std::make_shared<PXPApplePlayer>();
    player->setPlaybackOpenGLView(&view);
    EXPECT_EQ(player->channelMediaFrameLimit(), uint64_t(INT64_MAX));
    EXPECT_EQ(player->mediaFramesNeededForSmoothPlayback(), 0u);

    const auto generator = AVPImageGenerator::generatorForFileAtURL(clip);
    ASSERT_TRUE(generator);
    player->setImageGenerator(generator);
    const auto reader =
            AVPVideoAssetTrackReader::readerForAsset(generator, kAVMFrameRateProgressive | 25, player);
    player->setTrackReader(reader);
    reader->readNextDataSegment();
    ASSERT_TRUE(test::eventually([&] {
        const auto shown = view.cachedVideoFrame();
        return shown && shown->naturalTimeRange().start == 24;
    }));
    // Past the last frame the generator fails and the reading stops there.
    EXPECT_TRUE(test::eventually([&] { return reader->nextFrameTimeStampToRead() >= 1.0 - 1e-9; }));
    EXPECT_EQ(view.cachedVideoFrame()->naturalTimeRange().start, 24u);
    player->setTrackReader(nullptr);
}

} // namespace
} // namespace pellix
