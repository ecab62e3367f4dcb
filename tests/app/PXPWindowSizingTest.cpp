// The window size arithmetic: every sizing choice against common screens and clips, where
// resized windows go, and the aspect-ratio steps.
#include "app/PXPWindowSizing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

namespace pellix {
namespace {

// The panel's height in these cases; the window keeps the picture's proportions as a whole.
constexpr double kPanel = 100;

const char* nameOf(PXPWindowScale scale)
{
    return scale == PXPWindowScale::Half ? "half" : scale == PXPWindowScale::FitToScreen ? "fit" : "actual";
}

TEST(PXPWindowSizing, EverySizingChoiceOpensAndResizesTheWindowInsideTheScreen)
{
    struct Case {
        Size screen, clip, actual, half, fit; // the window for each sizing choice
    };
    const Case cases[] = {
            {{1440, 900}, {720, 576}, {845, 676}, {485, 388}, {1125, 900}},
            {{1440, 900}, {1280, 720}, {1440, 810}, {817.8, 460}, {1440, 810}},
            {{1440, 900}, {1920, 1080}, {1440, 810}, {1137.8, 640}, {1440, 810}},
            {{1440, 900}, {4096, 2160}, {1440, 759.4}, {1440, 759.4}, {1440, 759.4}},
            {{1366, 768}, {720, 576}, {845, 676}, {485, 388}, {960, 768}},
            {{1366, 768}, {1280, 720}, {1365.3, 768}, {817.8, 460}, {1365.3, 768}},
            {{1366, 768}, {1920, 1080}, {1365.3, 768}, {1137.8, 640}, {1365.3, 768}},
            {{1366, 768}, {4096, 2160}, {1366, 720.4}, {1366, 720.4}, {1366, 720.4}},
            {{1920, 1080}, {720, 576}, {845, 676}, {485, 388}, {1350, 1080}},
            {{1920, 1080}, {1280, 720}, {1457.8, 820}, {817.8, 460}, {1920, 1080}},
            {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1137.8, 640}, {1920, 1080}},
            {{1920, 1080}, {4096, 2160}, {1920, 1012.5}, {1920, 1012.5}, {1920, 1012.5}},
            {{3840, 2160}, {720, 576}, {845, 676}, {485, 388}, {2700, 2160}},
            {{3840, 2160}, {1280, 720}, {1457.8, 820}, {817.8, 460}, {3840, 2160}},
            {{3840, 2160}, {1920, 1080}, {2097.8, 1180}, {1137.8, 640}, {3840, 2160}},
            {{3840, 2160}, {4096, 2160}, {3840, 2025}, {2237.6, 1180}, {3840, 2025}},
            // 1440 x 1080 pixels shown 16:9: the window follows the shape the picture is shown at.
            {{1440, 900}, {1920, 1080}, {1440, 810}, {1137.8, 640}, {1440, 810}},
            {{1366, 768}, {1920, 1080}, {1365.3, 768}, {1137.8, 640}, {1365.3, 768}},
            {{1920, 1080}, {1920, 1080}, {1920, 1080}, {1137.8, 640}, {1920, 1080}},
            {{3840, 2160}, {1920, 1080}, {2097.8, 1180}, {1137.8, 640}, {3840, 2160}},
            // Pictures so wide that no window in their proportions leaves them a third of the
            // panel's height: letterboxed, as wide as the screen (or the half-size picture), the
            // picture area as high as the picture at that width and never below 34.
            {{1440, 900}, {8192, 400}, {1440, 170.3}, {1440, 170.3}, {1440, 170.3}},
            {{1440, 900}, {4096, 200}, {1440, 170.3}, {1440, 170.3}, {1440, 170.3}},
            {{1440, 900}, {1920, 1}, {1440, 134}, {960, 134}, {1440, 134}},
            {{1366, 768}, {8192, 400}, {1366, 166.7}, {1366, 166.7}, {1366, 166.7}},
            {{1366, 768}, {4096, 200}, {1366, 166.7}, {1366, 166.7}, {1366, 166.7}},
            {{1366, 768}, {1920, 1}, {1366, 134}, {960, 134}, {1366, 134}},
            // No screen: the picture keeps its size, halved for half size, where that window
            // fits 1920 x 1080; one that does not is sized as on a screen of that size.
            {{0, 0}, {1280, 720}, {1457.8, 820}, {817.8, 460}, {1457.8, 820}},
            {{0, 0}, {4096, 2160}, {1920, 1012.5}, {1920, 1012.5}, {1920, 1012.5}},
            {{0, 0}, {1920, 1}, {1920, 134}, {960, 134}, {1920, 134}},
    };
    // Where the window stands when a sizing action is chosen: low and to the right.
    const PXPWindowFrame before{700, 500, {640, 466}};
    for (const Case& c : cases) {
        const PXPWindowSizing sizing({0, 0, c.screen});
        const std::pair<PXPWindowScale, Size> choices[] = {{PXPWindowScale::Actual, c.actual},
                                                           {PXPWindowScale::Half, c.half},
                                                           {PXPWindowScale::FitToScreen, c.fit}};
        for (const auto& [scale, expected] : choices) {
            const std::string label = fmt::format("{}x{} clip, {}x{} screen, {}", c.clip.width, c.clip.height,
                                                  c.screen.width, c.screen.height, nameOf(scale));
            const PXPWindowFrame opened = sizing.openingFrame(c.clip, kPanel, scale);
            EXPECT_NEAR(opened.size.width, expected.width, 0.05) << label;
            EXPECT_NEAR(opened.size.height, expected.height, 0.05) << label;
            EXPECT_EQ(opened.x, 0) << label;
            EXPECT_EQ(opened.y, 0) << label;
            // The sizing action of the same choice gives the window the same size, inside the screen.
            const PXPWindowFrame resized =
                    scale == PXPWindowScale::Half     ? sizing.halfSizeFrame(before, c.clip, kPanel)
                    : scale == PXPWindowScale::Actual ? sizing.actualSizeFrame(before, c.clip, kPanel)
                                                      : sizing.fitScreenFrame(c.clip, kPanel);
            EXPECT_EQ(resized.size, opened.size) << label;
            // The picture area below the panel is at least a quarter of the window. A window
            // not in the picture's proportions letterboxes it: the picture, its proportions
            // kept, is as wide as the window.
            const Size area{opened.size.width, opened.size.height - kPanel};
            EXPECT_GE(area.height, opened.size.height / 4) << label;
            const double ratio = c.clip.width / c.clip.height;
            if (std::abs(opened.size.width / opened.size.height - ratio) > 1e-6 * ratio) {
                EXPECT_LE(area.width / ratio, area.height + 1e-9) << label;
            }
            if (c.screen.width > 0) {
                EXPECT_GE(resized.x, 0) << label;
                EXPECT_GE(resized.y, 0) << label;
                EXPECT_LE(resized.x + resized.size.width, c.screen.width) << label;
                EXPECT_LE(resized.y + resized.size.height, c.screen.height) << label;
            }
        }
    }
}

TEST(PXPWindowSizing, WindowsStayInTheScreensFreeAreaAndKeepTheirEdgesWhereTheyFit)
{
    // A 1440 x 900 screen less a 32-point panel along its top and a 64-point dock on its left.
    const PXPWindowSizing sizing({64, 32, {1376, 868}});
    // Opened at the free area's top left, its height limited by the free area's.
    const PXPWindowFrame opened = sizing.openingFrame({1920, 1080}, kPanel, PXPWindowScale::Actual);
    EXPECT_EQ(opened.x, 64);
    EXPECT_EQ(opened.y, 32);
    EXPECT_NEAR(opened.size.width, 1376, 1e-9);
    EXPECT_NEAR(opened.size.height, 1376 * 1080.0 / 1920, 1e-9);
    // Half size keeps the top left corner where the window still fits there.
    const PXPWindowFrame window{100, 200, {800, 500}};
    const PXPWindowFrame half = sizing.halfSizeFrame(window, {1280, 720}, kPanel);
    EXPECT_EQ(half.x, 100);
    EXPECT_EQ(half.y, 200);
    // Actual size from low on the screen: moved up just enough to end at the free area's bottom.
    const PXPWindowFrame actual = sizing.actualSizeFrame({100, 600, {800, 200}}, {960, 540}, kPanel);
    EXPECT_NEAR(actual.size.height, 640, 1e-9);
    EXPECT_EQ(actual.y, 900 - 640);
    EXPECT_EQ(actual.x, 100);
    // An aspect-ratio entry keeps the bottom edge: 4:3 of 640 x 360 is 640 x 480.
    const Size fourByThree = PXPWindowSizing::sizeForAspectRatio({640, 360}, 4, 3);
    const PXPWindowFrame aspect = sizing.aspectRatioFrame(window, fourByThree, kPanel);
    EXPECT_NEAR(aspect.size.height, 580, 1e-9);
    EXPECT_NEAR(aspect.size.width, 640.0 / 480 * 580, 1e-9);
    EXPECT_EQ(aspect.y, 200 + 500 - 580);
    // Grown past the free area: fitted, and put at its top.
    const PXPWindowFrame tall = sizing.aspectRatioFrame(window, {1440, 1080}, kPanel);
    EXPECT_NEAR(tall.size.height, 868, 1e-9);
    EXPECT_EQ(tall.y, 32);
}

TEST(PXPWindowSizing, TheLargestScaleFitsBothSidesWhateverTheChrome)
{
    // Both sides bounded by the one factor: a 1920 x 1080 size on 1440 x 900 is 1440 x 810.
    EXPECT_EQ(PXPWindowSizing({0, 0, {1440, 900}}).scaleSizeToFitTheScreen({1920, 1080}),
              (PXPWindowFrame{0, 0, {1440, 810}}));
    EXPECT_EQ(PXPWindowSizing({0, 0, {900, 1440}}).scaleSizeToFitTheScreen({1920, 1080}).size,
              (Size{900, 506.25}));
    // No screen: the size stays; no size: nothing to fit.
    EXPECT_EQ(PXPWindowSizing({}).scaleSizeToFitTheScreen({1920, 1080}).size, (Size{1920, 1080}));
    EXPECT_EQ(PXPWindowSizing({0, 0, {1920, 1080}}).scaleSizeToFitTheScreen({}).size, (Size{}));
    // A media window: the controls (50 high) below a portrait picture the height limits.
    const PXPWindowSizing laptop({0, 0, {1366, 768}});
    const Size portrait = laptop.windowSize({1080, 1920}, {0, 50}, 0.5);
    EXPECT_NEAR(portrait.height, 768, 1e-9);
    EXPECT_NEAR(portrait.width, 1080 * (718.0 / 1920), 1e-9);
    // A picture too wide for the controls below it: letterboxed at its half-size width, the
    // picture area a third of the controls' height.
    EXPECT_EQ(laptop.windowSize({1920, 1}, {0, 50}, 0.5), (Size{960, 67}));
    EXPECT_EQ(laptop.windowSize({8192, 400}, {0, 50}, std::nullopt).width, 1366);
    // One that fits keeps the scale asked for.
    EXPECT_EQ(laptop.windowSize({1920, 1080}, {0, 50}, 0.5), (Size{960, 590}));
    EXPECT_EQ(PXPWindowSizing::scaleNamed(std::string("halfSize")), PXPWindowScale::Half);
    EXPECT_EQ(PXPWindowSizing::scaleNamed(std::string("fitToScreen")), PXPWindowScale::FitToScreen);
    EXPECT_EQ(PXPWindowSizing::scaleNamed(std::string("actualSize")), PXPWindowScale::Actual);
    EXPECT_EQ(PXPWindowSizing::scaleNamed(std::nullopt), PXPWindowScale::Actual);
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

} // namespace
} // namespace pellix
