// The platform media player as the frame-management delegate of an image-generator reader: every
// frame handed over goes to its view and the reader is asked for the next, so one read shows the
// clip through to its last frame. And its steps: quick steps add up, each counted from where the
// last one went.
#include "app/PXPApplePlayer.h"
#include "app/PXPApplePlayerDelegate.h"
#include "app/PXPApplePlayerView.h"
#include "base/ManualMainQueue.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMVideoFrameRate.h"
#include "readers/platform/AVPImageGenerator.h"
#include "readers/platform/AVPVideoAssetTrackReader.h"
#include "playback/view/AVPOpenGLView.h"
#include "readers/ffmpeg/FixtureClips.h"
#include "media/model/ModelTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace pellix {
namespace {

// The application the views need, offscreen without a display.
class TestApplication {
    static bool offscreenWithoutDisplay()
    {
        return qEnvironmentVariableIsEmpty("DISPLAY") && qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    [[maybe_unused]] bool offscreen_ = offscreenWithoutDisplay(); // before the application is made
    int argc_ = 1;
    char name_[9] = "test_app";
    char* argv_[2] = {name_, nullptr};
    QApplication application_{argc_, argv_};
};

TEST(PXPApplePlayer, FramesOfAnImageGeneratorReaderGoToItsViewOneAfterAnother)
{
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::ProResMov); // 25 frames at 25 fps
    TestApplication application;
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

class ViewDelegate : public PXPApplePlayerDelegate {
public:
    ViewDelegate() { view_.awakeFromNib(); }
    PXPApplePlayerView* playerView() override { return &view_; }
    void playbackMechanismsSuccessfullyBuiltForPlayer(PXPApplePlayer&) override {}

private:
    PXPApplePlayerView view_;
};

// Steps taken while the main thread is busy: each seek has landed and answered before the next
// step, but the main thread has not yet moved the shown frame to it. Each step still counts from
// where the last one went: N steps go N frames, in the frame number and in the picture.
TEST(PXPApplePlayer, QuickStepsEachGoOneFrameFromTheLast)
{
    PELLIX_REQUIRE_CLIP(clip, test::FixtureClip::ProResMov); // 25 frames at 25 fps
    TestApplication application;
    ManualMainQueue main;
    const struct {
        uint64_t from;
        int steps; // forward above 0, back below
        uint64_t lands;
    } cases[] = {
            {0, 6, 6},
            {12, -5, 7}, // back
            {20, 8, 24}, // no further than the last frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.steps << " steps from frame " << c.from);
        const auto delegate = std::make_shared<ViewDelegate>();
        const auto player = std::make_shared<PXPApplePlayer>();
        bool loaded = false;
        player->loadVideoFileAtURLForAVPlayback(clip, {}, Dictionary{}, delegate,
                                                [&](const Dictionary& d) { loaded = d.boolValue("loaded"); });
        AVPOpenGLView* view = delegate->playerView()->openGLView();
        const auto shownFrame = [&] {
            const auto shown = view->cachedVideoFrame();
            return shown ? int64_t(shown->naturalTimeRange().start) : -1;
        };
        const auto settledOn = [&](uint64_t frame) {
            return main.pumpUntil(
                    [&] {
                        return player->currentlyRenderedVideoFrame() == frame &&
                               shownFrame() == int64_t(frame);
                    },
                    std::chrono::seconds(10));
        };
        ASSERT_TRUE(main.pumpUntil([&] { return loaded; }, std::chrono::seconds(10)));
        player->setPlayerLocation(uint64_t(player->scaledPlaybackTimeFromSeconds((c.from + 0.5) / 25.0)));
        ASSERT_TRUE(settledOn(c.from));
        for (int i = 1; i <= std::abs(c.steps); ++i) {
            if (c.steps > 0)
                player->stepForward();
            else
                player->stepBackward();
            // The seek lands and answers; the main thread is not pumped meanwhile.
            const auto aimed = int64_t(c.from) + (c.steps > 0 ? i : -i);
            test::eventually([&] { return shownFrame() == std::min<int64_t>(aimed, 24); },
                             std::chrono::seconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(settledOn(c.lands))
                << "frame number " << player->currentlyRenderedVideoFrame() << ", picture " << shownFrame();
    }
}

} // namespace
} // namespace pellix
