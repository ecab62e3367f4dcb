#include "base/HostClock.h"
#include "base/ManualDisplayLink.h"
#include "media/model/AVMVideoPlaybackDataSource.h"
#include "media/pixels/AVMPixelFormat.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/AVPOpenGLWindow.h"
#include "playback/view/BufferingIndicator.h"
#include "playback/view/VideoFrameMailbox.h"
#include "playback_view/ViewTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <atomic>
#include <string>
#include <thread>

namespace pellix {
namespace {

using test::colourDistance;
using test::uniformFrame;
using test::uyvy;
using test::waitUntil;

constexpr int kViewWidth = 320;
constexpr int kViewHeight = 180;

// Counts requests; optionally answers each with a frame delivered to the view.
class FakeSource : public AVMVideoPlaybackDataSource {
public:
    std::atomic<int> requests{0};
    std::atomic<bool> suppress{false};
    std::function<void()> onRequest;

    void requestVideoFrameCorrespondingToClockTimeStamp(const DisplayTimeStamp&) override
    {
        ++requests;
        if (onRequest) {
            onRequest();
        }
    }
    double playbackFrameRate() override { return 25; }
    bool suppressPlayback() override { return suppress; }
};

// A window holding one view of a fixed size, driven by a manual display link.
struct ViewFixture {
    ManualDisplayLink* link = nullptr;
    AVPOpenGLWindow* window = nullptr;
    AVPOpenGLView* view = nullptr;
    std::unique_ptr<AVPOpenGLWindow> owner;

    ViewFixture()
    {
        auto manual = std::make_unique<ManualDisplayLink>();
        link = manual.get();
        view = new AVPOpenGLView(nullptr, std::move(manual)); // owned by the window
        owner = std::make_unique<AVPOpenGLWindow>(view);
        window = owner.get();
        view->setFixedSize(kViewWidth, kViewHeight);
    }
    bool show() { return test::showAndInitialise(*window, *view); }

    // Delivers the frame and waits until the view has drawn it.
    QImage show(const std::shared_ptr<AVMVideoMediaFrame>& frame)
    {
        view->requestedVideoFrame(frame, false);
        waitUntil([&] { return view->cachedVideoFrame() == frame; });
        return view->grabFramebuffer();
    }
};

#define PELLIX_REQUIRE_VIEW(fixture)                                                                         \
    PELLIX_REQUIRE_DISPLAY();                                                                                \
    ViewFixture fixture;                                                                                     \
    if (!(fixture).show()) {                                                                                 \
        GTEST_SKIP() << "no OpenGL context here";                                                            \
    }

bool allBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST(AVPOpenGLView, BlackAndAskingTheSourceUntilTheFirstFrame)
{
    PELLIX_REQUIRE_VIEW(f);
    auto source = std::make_shared<FakeSource>();
    source->suppress = true; // asked anyway while nothing is shown
    f.view->setVideoDataSource(source);
    f.link->tick(3);
    EXPECT_EQ(source->requests, 3);
    const QImage before = f.view->grabFramebuffer();
    ASSERT_EQ(before.size(), QSize(kViewWidth, kViewHeight));
    EXPECT_TRUE(allBlack(before));

    // Once a frame is shown, a suppressing source is left alone; a playing one is asked. The time
    // the source's first picture reached the screen is that of the window's swap, not before it.
    EXPECT_EQ(f.view->firstPictureOfSourceShownAt(), 0);
    const int64_t beforeFirst = hostTimeNs();
    f.view->requestedVideoFrame(uniformFrame(kAVMFourCC_32ARGB, 16, 9, {255, 200, 200, 200}), false);
    ASSERT_TRUE(waitUntil([&] { return f.view->firstPictureOfSourceShownAt() > 0; }));
    EXPECT_GE(f.view->firstPictureOfSourceShownAt(), beforeFirst);
    EXPECT_EQ(f.view->paintedFramesOfSource(), 1u);
    f.link->tick(2);
    EXPECT_EQ(source->requests, 3);
    source->suppress = false;
    f.link->tick(2);
    EXPECT_EQ(source->requests, 5);

    // No source: refreshes only draw, and the count of the source's pictures starts again.
    f.view->setVideoDataSource({});
    f.link->tick();
    EXPECT_EQ(source->requests, 5);
    EXPECT_EQ(f.view->paintedFramesOfSource(), 0u);
    EXPECT_EQ(f.view->firstPictureOfSourceShownAt(), 0);
    EXPECT_EQ(f.view->paintedFrameCount(), 1u);
}

// What the screen shows where the view's picture is.
QImage onScreen(AVPOpenGLView& view)
{
    return view.screen()->grabWindow(view.surfaceWindowId()).toImage();
}

TEST(AVPOpenGLView, EachNewFrameIsOnTheScreenOnceTheViewTakesItUp)
{
    PELLIX_REQUIRE_VIEW(f);
    f.view->setVideoDataSource(std::make_shared<FakeSource>());
    // Only the view's own posted call runs, no timer: no frame waits for the window's next
    // update slot, which at 60 frames a second would leave too little of the refresh to draw in.
    // A read of the picture before the view takes the frame up (a test's, a snapshot's) shows the
    // frame and leaves it new to the window, which paints it and counts it all the same.
    for (const bool readFirst : {false, true}) {
        for (const uint8_t level : {40, 120, 200}) {
            const std::string what = (readFirst ? "read first, level " : "level ") + std::to_string(level);
            const uint64_t painted = f.view->paintedFrameCount();
            f.view->requestedVideoFrame(uniformFrame(kAVMFourCC_32ARGB, 16, 9, {255, level, level, level}),
                                        false);
            if (readFirst) {
                EXPECT_LE(colourDistance(f.view->grabFramebuffer(), 160, 90, level, level, level), 1) << what;
                EXPECT_EQ(f.view->paintedFrameCount(), painted) << what;
            }
            QCoreApplication::sendPostedEvents(f.view, QEvent::MetaCall);
            EXPECT_EQ(f.view->paintedFrameCount(), painted + 1) << what;
            EXPECT_GT(f.view->firstPictureOfSourceShownAt(), 0) << what;
            EXPECT_TRUE(waitUntil(
                    [&] { return colourDistance(onScreen(*f.view), 160, 90, level, level, level) <= 1; },
                    2000))
                    << what << " is not on screen";
        }
    }
}

TEST(AVPOpenGLView, DrawsPicturesInTheirColours)
{
    PELLIX_REQUIRE_VIEW(f);
    struct Case {
        const char* name;
        uint32_t fourcc;
        uint64_t width, height;
        std::array<uint8_t, 4> bytes;
        int r, g, b;
    } cases[] = {
            // The same Y'CbCr sample reads differently in HD and SD (values worked out by hand).
            {"2vuy HD", kAVMFourCC_2vuy, 1280, 720, uyvy(100, 150, 90), 30, 113, 144},
            {"2vuy SD", kAVMFourCC_2vuy, 720, 480, uyvy(100, 150, 90), 37, 120, 142},
            {"2vuy odd width", kAVMFourCC_2vuy, 161, 91, uyvy(180, 60, 200), 255, 159, 54},
            {"ARGB", kAVMFourCC_32ARGB, 64, 36, {255, 10, 200, 30}, 10, 200, 30},
            {"BGRA", kAVMFourCC_BGRA, 64, 36, {30, 200, 10, 255}, 10, 200, 30},
    };
    for (const auto& c : cases) {
        const QImage image = f.show(uniformFrame(c.fourcc, c.width, c.height, c.bytes));
        EXPECT_LE(colourDistance(image, kViewWidth / 2, kViewHeight / 2, c.r, c.g, c.b), 1)
                << c.name << ": " << std::hex << image.pixel(kViewWidth / 2, kViewHeight / 2);
    }
}

TEST(AVPOpenGLView, PictureRowsAndColumnsKeepTheirPlaces)
{
    PELLIX_REQUIRE_VIEW(f);
    // A 16:9 ARGB picture, white in its top-left quarter only.
    auto frame = uniformFrame(kAVMFourCC_32ARGB, 32, 18, {255, 0, 0, 0});
    const auto& buffer = frame->coreVideoCapableImage()->pixelBuffer();
    for (size_t row = 0; row < 9; ++row) {
        std::memset(static_cast<uint8_t*>(buffer->baseAddress()) + row * buffer->bytesPerRow(), 255, 16 * 4);
    }
    const QImage image = f.show(frame);
    EXPECT_LE(colourDistance(image, kViewWidth / 4, kViewHeight / 4, 255, 255, 255), 1);
    EXPECT_LE(colourDistance(image, 3 * kViewWidth / 4, kViewHeight / 4, 0, 0, 0), 1);
    EXPECT_LE(colourDistance(image, kViewWidth / 4, 3 * kViewHeight / 4, 0, 0, 0), 1);
}

// A picture far larger than the view is shown from its own pixels at the view's size: its two
// halves keep their colours up to the middle, also once the view grows and the picture is shown
// larger.
TEST(AVPOpenGLView, LargePicturesKeepTheirDetailAtEveryViewSize)
{
    PELLIX_REQUIRE_VIEW(f);
    constexpr uint64_t kWidth = 1920;
    constexpr uint64_t kHeight = 1080;
    auto frame = uniformFrame(kAVMFourCC_2vuy, kWidth, kHeight, uyvy(100, 150, 90));
    const auto& buffer = frame->coreVideoCapableImage()->pixelBuffer();
    const auto right = uyvy(180, 60, 200);
    for (size_t row = 0; row < kHeight; ++row) {
        uint8_t* line = static_cast<uint8_t*>(buffer->baseAddress()) + row * buffer->bytesPerRow();
        for (size_t pair = kWidth / 4; pair < kWidth / 2; ++pair) {
            std::memcpy(line + 4 * pair, right.data(), 4);
        }
    }
    auto expectHalves = [](const QImage& image, int width, int height) {
        EXPECT_LE(colourDistance(image, width / 2 - 3, height / 2, 30, 113, 144), 1) << width;
        EXPECT_LE(colourDistance(image, width / 2 + 2, height / 2, 255, 167, 47), 1) << width;
        EXPECT_LE(colourDistance(image, 1, 1, 30, 113, 144), 1) << width;
        EXPECT_LE(colourDistance(image, width - 2, height - 2, 255, 167, 47), 1) << width;
    };
    expectHalves(f.show(frame), kViewWidth, kViewHeight);
    f.view->setFixedSize(2 * kViewWidth, 2 * kViewHeight);
    waitUntil([&] { return f.view->width() == 2 * kViewWidth; });
    expectHalves(f.view->grabFramebuffer(), 2 * kViewWidth, 2 * kViewHeight);
}

TEST(AVPOpenGLView, LetterboxBarsAreBlack)
{
    PELLIX_REQUIRE_VIEW(f);
    const std::array<uint8_t, 4> white = {255, 255, 255, 255};
    struct Case {
        uint64_t width, height;
        QPoint bar, picture;
    } cases[] = {
            {160, 120, {20, 90}, {45, 90}}, // 4:3: 240 wide from x = 40
            {160, 120, {300, 90}, {275, 90}},
            {320, 90, {160, 20}, {160, 50}}, // 32:9: 90 high from y = 45
            {320, 90, {160, 160}, {160, 130}},
    };
    for (const auto& c : cases) {
        const QImage image = f.show(uniformFrame(kAVMFourCC_32ARGB, c.width, c.height, white));
        EXPECT_EQ(colourDistance(image, c.bar.x(), c.bar.y(), 0, 0, 0), 0) << c.width << "x" << c.height;
        EXPECT_EQ(colourDistance(image, c.picture.x(), c.picture.y(), 255, 255, 255), 0)
                << c.width << "x" << c.height;
    }

    // A resize places the picture anew on the next paint.
    f.view->setFixedSize(kViewHeight, kViewHeight);
    waitUntil([&] { return f.view->width() == kViewHeight; });
    const QImage square = f.view->grabFramebuffer();
    EXPECT_EQ(colourDistance(square, 90, 30, 0, 0, 0), 0); // above the 4:1 picture
    EXPECT_EQ(colourDistance(square, 90, 90, 255, 255, 255), 0);
}

TEST(AVPOpenGLView, BufferingSpinnerFollowsTheFlagAndKeepsThePicture)
{
    PELLIX_REQUIRE_VIEW(f);
    auto frame = uniformFrame(kAVMFourCC_32ARGB, 16, 9, {255, 0, 0, 255});
    f.show(frame);
    EXPECT_FALSE(f.view->holdPlayback());

    f.view->requestedVideoFrame(nullptr, true);
    ASSERT_TRUE(waitUntil([&] { return f.view->holdPlayback(); }));
    ASSERT_NE(f.view->loadIndicator(), nullptr);
    EXPECT_TRUE(f.view->loadIndicator()->isVisible());
    EXPECT_TRUE(f.view->loadIndicator()->isAnimating());
    EXPECT_EQ(f.view->cachedVideoFrame(), frame);
    EXPECT_LE(colourDistance(f.view->grabFramebuffer(), 160, 90, 0, 0, 255), 1);

    // A frame placed without the flag is drawn and leaves the spinner alone.
    auto green = uniformFrame(kAVMFourCC_32ARGB, 16, 9, {255, 0, 255, 0});
    f.view->placeVideoFrameInTheDrawBuffer(green, true);
    EXPECT_LE(colourDistance(f.view->grabFramebuffer(), 160, 90, 0, 255, 0), 1);
    EXPECT_TRUE(f.view->holdPlayback());

    BufferingIndicator* indicator = f.view->loadIndicator();
    f.view->requestedVideoFrame(nullptr, true); // the same flag again changes nothing
    f.view->requestedVideoFrame(nullptr, false);
    ASSERT_TRUE(waitUntil([&] { return !f.view->holdPlayback(); }));
    EXPECT_EQ(f.view->loadIndicator(), indicator);
    EXPECT_FALSE(indicator->isVisible());
    EXPECT_FALSE(indicator->isAnimating());
}

TEST(AVPOpenGLView, ClosingTheWindowStopsTheDisplayLink)
{
    PELLIX_REQUIRE_VIEW(f);
    auto source = std::make_shared<FakeSource>();
    f.view->setVideoDataSource(source);
    ASSERT_TRUE(f.view->renderCallbackRunning());
    f.window->close();
    ASSERT_TRUE(waitUntil([&] { return !f.view->renderCallbackRunning(); }));
    f.link->tick(3);
    EXPECT_EQ(source->requests, 0);
    f.view->invokeRenderCallback();
    f.link->tick();
    EXPECT_EQ(source->requests, 1);
}

TEST(AVPOpenGLView, NewContextRedrawsTheCachedFrame)
{
    PELLIX_REQUIRE_VIEW(f);
    f.show(uniformFrame(kAVMFourCC_32ARGB, 16, 9, {255, 0, 255, 0}));
    // Moving the view into another window gives it a new GL context.
    AVPOpenGLWindow other(new AVPOpenGLView);
    other.layout()->addWidget(f.view);
    other.show();
    ASSERT_TRUE(waitUntil(
            [&] { return f.view->isVisible() && f.view->context() && f.view->context()->isValid(); }));
    EXPECT_LE(colourDistance(f.view->grabFramebuffer(), 160, 90, 0, 255, 0), 1);
}

TEST(AVPOpenGLView, DeliveriesOutliveTheView)
{
    PELLIX_REQUIRE_VIEW(f);
    auto delegate = f.view->renderDelegate();
    std::atomic<bool> stop{false};
    std::thread player([&] {
        auto frame = uniformFrame(kAVMFourCC_32ARGB, 16, 9, {255, 1, 2, 3});
        while (!stop) {
            delegate->requestedVideoFrame(frame, false);
        }
    });
    waitUntil([] { return false; }, 100);
    f.owner.reset();
    stop = true;
    player.join();
    delegate->requestedVideoFrame(nullptr, true);
    EXPECT_NE(delegate->cachedVideoFrame(), nullptr);
}

} // namespace
} // namespace pellix
