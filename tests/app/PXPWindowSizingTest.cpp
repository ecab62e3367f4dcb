#include "app/PXPWindowSizing.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

TEST(PXPWindowSizing, FitsToTheScreenByItsShorterSideAndStopsOnceTheHeightFits)
{
    struct Case {
        Size screen, size, fitted;
    };
    const Case cases[] = {
            {{1440, 900}, {1920, 1080}, {1600, 900}}, // width stays over: the height already fits
            {{1920, 1080}, {1280, 720}, {1920, 1080}},
            {{900, 1440}, {1920, 1080}, {900, 506.25}}, // portrait screen: by the width
            {{0, 0}, {1920, 1080}, {0, 0}},             // no screen
            {{1920, 1080}, {0, 0}, {0, 0}},             // no size
    };
    for (const Case& c : cases) {
        const PXPWindowFrame frame = PXPWindowSizing(c.screen).scaleSizeToFitTheScreen(c.size);
        EXPECT_DOUBLE_EQ(frame.size.width, c.fitted.width) << c.size.width << "x" << c.size.height;
        EXPECT_DOUBLE_EQ(frame.size.height, c.fitted.height) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(frame.x, 0);
        EXPECT_EQ(frame.y, c.screen.height);
    }
}

TEST(PXPWindowSizing, OpeningFrameAddsThePanelBelowAndKeepsTheVideoAspect)
{
    const PXPWindowSizing sizing({1920, 1080});
    // Half size: 960x540 of picture, the panel added below, the width grown in proportion.
    PXPWindowFrame half = sizing.openingFrame({1920, 1080}, 60, std::string("halfSize"));
    EXPECT_DOUBLE_EQ(half.size.height, 600);
    EXPECT_DOUBLE_EQ(half.size.width, 1920.0 / 1080.0 * 600);
    // Actual size fits; anything else keeps the size too.
    EXPECT_EQ(sizing.openingFrame({1280, 720}, 60, std::string("actualSize")).size,
              (Size{1280.0 / 720 * 780, 780}));
    EXPECT_EQ(sizing.openingFrame({1280, 720}, 60, std::nullopt).size, (Size{1280.0 / 720 * 780, 780}));
    // Fit to screen: the picture fills the height, then the whole window is fitted again.
    PXPWindowFrame fit = sizing.openingFrame({1280, 720}, 60, std::string("fitToScreen"));
    EXPECT_DOUBLE_EQ(fit.size.height, 1080);
    EXPECT_LE(fit.size.width, 1920);
    // Taller than the screen once the panel is added: fitted.
    PXPWindowFrame tall = sizing.openingFrame({1000, 1060}, 60, std::nullopt);
    EXPECT_DOUBLE_EQ(tall.size.height, 1080);
}

TEST(PXPWindowSizing, AspectRatioGrowsWholeMultiplesUntilTheOldSizeIsCovered)
{
    EXPECT_EQ(PXPWindowSizing::sizeForAspectRatio({1920, 1080}, 4, 3), (Size{1920, 1440}));
    EXPECT_EQ(PXPWindowSizing::sizeForAspectRatio({1920, 1080}, 16, 9), (Size{1920, 1080}));
    EXPECT_EQ(PXPWindowSizing::sizeForAspectRatio({1000, 1000}, 16, 9), (Size{1792, 1008}));
    EXPECT_EQ(PXPWindowSizing::sizeForAspectRatio({640, 480}, 0, 9), (Size{640, 480}));
    EXPECT_EQ(PXPWindowSizing::defaultAspectRatioTitle({1920, 1080}), "Default (16:9)");
    EXPECT_EQ(PXPWindowSizing::defaultAspectRatioTitle({720, 480}), "Default (3:2)");
    EXPECT_EQ(PXPWindowSizing::defaultAspectRatioTitle({0, 0}), "Default (0:0)");
}

TEST(PXPWindowSizing, SizingActionsKeepTheTopEdgeAndFallBackToTheFittedFrame)
{
    const PXPWindowSizing sizing({1440, 900});
    const PXPWindowFrame window{100, 200, {800, 500}};
    const PXPWindowFrame half = sizing.halfSizeFrame(window, {1280, 720});
    EXPECT_EQ(half, (PXPWindowFrame{100, 200 + 500 - 360, {640, 360}}));
    const PXPWindowFrame actual = sizing.actualSizeFrame(window, {1280, 720});
    EXPECT_EQ(actual, (PXPWindowFrame{100, 200 + 500 - 720, {1280, 720}}));
    // Larger than the screen: the fitted frame, at x 0.
    const PXPWindowFrame big = sizing.actualSizeFrame(window, {3840, 2160});
    EXPECT_EQ(big.x, 0);
    EXPECT_EQ(big.size, (Size{1600, 900}));
    EXPECT_EQ(sizing.fitScreenFrame({3840, 2160}).size, (Size{1600, 900}));
}

} // namespace
} // namespace pellix
