// The view playing a decoded clip through the composition player: every picture of the fixture clip
// has its frame number in its grey level, so reading back the view tells which frame it shows.
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/AVPOpenGLWindow.h"
#include "playback/view/VideoFrameMailbox.h"
#include "playback_view/ViewTestSupport.h"
#include "readers/ffmpeg/FixtureClips.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <future>
#include <optional>

namespace pellix {
namespace {

using test::FixtureClip;
using test::waitUntil;

// The frame number the view shows at its centre; nothing while it shows black (frames 0 to 5
// are below limited-range black, as is an empty view).
std::optional<int> shownFrameNumber(AVPOpenGLView& view)
{
    const QImage image = view.grabFramebuffer();
    const int grey = qGreen(image.pixel(image.width() / 2, image.height() / 2));
    if (grey == 0) {
        return std::nullopt;
    }
    return test::frameNumberForLuma(int(std::lround(grey * 219.0 / 255.0 + 16.0)));
}

// A window with a view on its own display link, playing the clip through a composition player
// configured for the FFmpeg route.
struct PlaybackRig {
    std::unique_ptr<AVPOpenGLWindow> window = std::make_unique<AVPOpenGLWindow>();
    AVPOpenGLView& view = *window->videoView();
    std::shared_ptr<AVPCompositionPlayer> composition = AVPCompositionPlayer::unconfiguredPlayer();
    std::shared_ptr<AVPVideoFramePlayer> player;

    bool start(const std::filesystem::path& clip)
    {
        std::promise<bool> configured;
        composition->forcePause();
        composition->asynchronuslyConfigurePlayerToMediaFileAtURL(
                clip, [&](bool built) { configured.set_value(built); });
        auto future = configured.get_future();
        if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready || !future.get()) {
            return false;
        }
        player = composition->videoFramePlayer();
        if (!player) {
            return false;
        }
        player->setVideoFrameRenderDelegate(view.renderDelegate());
        view.setVideoDataSource(player);
        view.setFixedSize(320, 180);
        return test::showAndInitialise(*window, view) &&
               waitUntil([&] { return view.cachedVideoFrame() != nullptr; });
    }
    // Waits until the view shows the frame.
    bool shows(int frame)
    {
        return waitUntil([&] { return shownFrameNumber(view) == frame; });
    }
    ~PlaybackRig()
    {
        window.reset(); // the display link stops before the players go
    }
};

TEST(ViewPlayback, PlayingRaisesTheGreyLevelAlsoUnderAModalDialog)
{
    PELLIX_REQUIRE_DISPLAY();
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    PlaybackRig rig;
    ASSERT_TRUE(rig.start(clip));
    EXPECT_EQ(shownFrameNumber(rig.view), std::nullopt); // frame 0 is black

    rig.composition->playMediaAtNormalForwardRate();
    std::vector<int> seen;
    waitUntil(
            [&] {
                if (auto frame = shownFrameNumber(rig.view)) {
                    seen.push_back(*frame);
                }
                return !seen.empty() && seen.back() >= 20;
            },
            20000);
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back(), 20);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // A modal dialog runs its own event loop; the picture keeps moving meanwhile.
    QDialog dialog(rig.window.get());
    std::optional<int> during;
    QTimer::singleShot(600, &dialog, [&] {
        during = shownFrameNumber(rig.view);
        dialog.accept();
    });
    const int before = seen.back();
    dialog.exec();
    ASSERT_TRUE(during.has_value());
    EXPECT_GT(*during, before + 5);
}

TEST(ViewPlayback, PauseSeekAndStepsShowTheAskedFrame)
{
    PELLIX_REQUIRE_DISPLAY();
    PELLIX_REQUIRE_CLIP(clip, FixtureClip::H264AacMp4);
    PlaybackRig rig;
    ASSERT_TRUE(rig.start(clip));

    std::atomic<bool> landed{false};
    rig.composition->updatePlaybackLocationToTimeStamp(1.6, [&](bool finished) { landed = finished; });
    ASSERT_TRUE(waitUntil([&] { return landed.load(); }));
    EXPECT_TRUE(rig.shows(40)) << shownFrameNumber(rig.view).value_or(-1);

    rig.composition->advanceToNextFrame();
    EXPECT_TRUE(rig.shows(41)) << shownFrameNumber(rig.view).value_or(-1);
    rig.composition->retreatToPreviousFrame();
    EXPECT_TRUE(rig.shows(40)) << shownFrameNumber(rig.view).value_or(-1);

    // Play a little, pause: the picture stands still.
    rig.composition->playMediaAtNormalForwardRate();
    ASSERT_TRUE(waitUntil([&] { return shownFrameNumber(rig.view).value_or(0) > 42; }));
    rig.composition->forcePause();
    waitUntil([] { return false; }, 200);
    const auto paused = shownFrameNumber(rig.view);
    waitUntil([] { return false; }, 400);
    EXPECT_EQ(shownFrameNumber(rig.view), paused);
}

} // namespace
} // namespace pellix
