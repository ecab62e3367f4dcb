/*
 * Works out how large a playback window is and where it goes, from the picture's size, the panel's
 * height and the screen's available area. A window is the picture times a scale plus its chrome.
 * The scale asked for is cut to what the area holds, then raised to keep a least picture height,
 * and a window that still does not fit is letterboxed. The opening, resizing and aspect-ratio
 * frames then go through placedInside, which moves them into the area when the screen is known.
 */
#include "app/PXPWindowSizing.h"

#include "media/time/AVMRatio.h"

#include <QScreen>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellix {

namespace {

// What bounds a window where the screen is unknown: a common full-HD screen.
constexpr Size kUnknownScreenBound{1920, 1080};

} // namespace

PXPWindowSizing PXPWindowSizing::onScreen(const QScreen* screen)
{
    if (!screen)
        return PXPWindowSizing(PXPWindowFrame{});
    const QRect area = screen->availableGeometry();
    return PXPWindowSizing({static_cast<double>(area.x()),
                            static_cast<double>(area.y()),
                            {static_cast<double>(area.width()), static_cast<double>(area.height())}});
}

QRect PXPWindowSizing::geometryOf(const PXPWindowFrame& frame)
{
    // Positions are rounded but sizes are cut down, so 1279.9 becomes 1279 and the window does not
    // grow past its worked-out size. Each side is at least 1.
    return {static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
            std::max(1, static_cast<int>(frame.size.width)),
            std::max(1, static_cast<int>(frame.size.height))};
}

PXPWindowScale PXPWindowSizing::scaleNamed(const std::optional<std::string>& sizing)
{
    // An empty optional equals neither name and ends as Actual, just as an unknown name does.
    if (sizing == "halfSize")
        return PXPWindowScale::Half;
    if (sizing == "fitToScreen")
        return PXPWindowScale::FitToScreen;
    return PXPWindowScale::Actual;
}

std::optional<double> PXPWindowSizing::largestScale(Size picture, Size chrome) const
{
    if (!screenKnown())
        return std::nullopt;
    return largestScaleIn(area_.size, picture, chrome);
}

double PXPWindowSizing::largestScaleIn(Size area, Size picture, Size chrome)
{
    // Infinity stands for no limit and is returned for a picture without sides. For an area of
    // 1920 by 1080, a picture of 1280 by 720 and a chrome of 0 by 90, the width allows 1.5 and the
    // height 1.375, so the result is 1.375.
    double scale = std::numeric_limits<double>::infinity();
    if (picture.width > 0)
        scale = std::min(scale, (area.width - chrome.width) / picture.width);
    if (picture.height > 0)
        scale = std::min(scale, (area.height - chrome.height) / picture.height);
    // A chrome larger than the area would otherwise give a negative scale.
    return std::max(0.0, scale);
}

double PXPWindowSizing::leastPictureHeight(double chromeHeight)
{
    // A third of the chrome's height, rounded up: 100 gives 34.
    return std::ceil(std::max(0.0, chromeHeight) / 3);
}

Size PXPWindowSizing::windowSize(Size picture, Size chrome, std::optional<double> wanted) const
{
    if (screenKnown())
        return windowSizeIn(area_.size, picture, chrome, wanted);
    // Nothing to fit: the picture keeps its size, unless that window would be larger than a
    // common screen (a picture far too wide for its chrome, say); then it is sized as on one.
    const Size own = windowSizeIn({}, picture, chrome, wanted);
    return fitsIn(kUnknownScreenBound, own) ? own
                                            : windowSizeIn(kUnknownScreenBound, picture, chrome, wanted);
}

Size PXPWindowSizing::windowSizeIn(Size area, Size picture, Size chrome, std::optional<double> wanted)
{
    const bool bounded = isArea(area);
    const std::optional<double> largest =
            bounded ? std::optional<double>(largestScaleIn(area, picture, chrome)) : std::nullopt;
    // With no scale asked for, the largest that fits is taken, or 1.0 where nothing bounds the
    // window.
    double scale = wanted.value_or(largest.value_or(1.0));
    if (largest)
        scale = std::min(scale, *largest);
    // A picture without sides: the window is its chrome.
    if (!std::isfinite(scale))
        scale = 1.0;
    // This comes after the cut to the area and can push the window past it again. A picture of
    // 1000 by 10 with a chrome 90 high needs 30, so the scale becomes 3 and the width 3000; the
    // check at the end catches that.
    if (picture.height > 0)
        scale = std::max(scale, leastPictureHeight(chrome.height) / picture.height);
    const Size size{picture.width * scale + chrome.width, picture.height * scale + chrome.height};
    return !bounded || fitsIn(area, size) ? size : letterboxedSizeIn(area, picture, chrome.height, wanted);
}

bool PXPWindowSizing::fitsIn(Size area, Size size)
{
    // Room for the rounding of a size worked out to fill the area exactly.
    constexpr double kSlack = 1e-6;
    return size.width <= area.width + kSlack && size.height <= area.height + kSlack;
}

Size PXPWindowSizing::letterboxedSizeIn(Size area, Size picture, double chromeHeight,
                                        std::optional<double> wanted)
{
    // As wide as the picture at the scale asked for, at most the area's width; the picture
    // area as high as the picture at that width, at least the least height, at most what the
    // area leaves below the chrome.
    const double room = std::max(0.0, area.height - chromeHeight);
    double width = area.width;
    if (wanted)
        width = std::min(width, picture.width * *wanted);
    double shown = picture.width > 0 ? width * picture.height / picture.width : 0;
    if (shown > room) {
        // Too high for the room, the picture is narrowed in proportion. In an area of 1000 by 500
        // with a chrome 100 high, a square picture starts 1000 wide and high, the room is 400, and
        // the window becomes 400 by 500.
        width *= room / shown;
        shown = room;
    }
    // The least height is applied after the width is settled, so the picture area can be higher
    // than the picture; the room left in the area still has the last word.
    return {width, std::min(room, std::max(shown, leastPictureHeight(chromeHeight))) + chromeHeight};
}

PXPWindowFrame PXPWindowSizing::placedInside(PXPWindowFrame frame) const
{
    if (!screenKnown())
        return frame;
    const double right = area_.x + area_.size.width - frame.size.width;
    const double bottom = area_.y + area_.size.height - frame.size.height;
    // The outer max wins for a window larger than the area: at area x 0 and width 1000, a window
    // 1200 wide has right at -200 and is placed at 0, keeping its left edge in view. The same
    // holds for the top.
    frame.x = std::max(area_.x, std::min(frame.x, right));
    frame.y = std::max(area_.y, std::min(frame.y, bottom));
    return frame;
}

PXPWindowFrame PXPWindowSizing::scaleSizeToFitTheScreen(Size size) const
{
    return {area_.x, area_.y, windowSize(size, {}, std::nullopt)};
}

Size PXPWindowSizing::playbackChrome(Size picture, double panelHeight)
{
    // The chrome gets the picture's own proportions: 1920 by 1080 with a panel 90 high adds 160 by
    // 90, so the window of 2080 by 1170 is still 16:9.
    const double widthPerHeight = picture.height > 0 ? picture.width / picture.height : 0;
    return {widthPerHeight * panelHeight, panelHeight};
}

Size PXPWindowSizing::playbackWindowSize(Size picture, double panelHeight, PXPWindowScale scale) const
{
    // FitToScreen leaves this empty, which windowSizeIn takes as the largest scale that fits.
    std::optional<double> wanted;
    if (scale == PXPWindowScale::Actual)
        wanted = 1.0;
    else if (scale == PXPWindowScale::Half)
        wanted = 0.5;
    return windowSize(picture, playbackChrome(picture, panelHeight), wanted);
}

PXPWindowFrame PXPWindowSizing::openingFrame(Size picture, double panelHeight, PXPWindowScale scale) const
{
    return placedInside({area_.x, area_.y, playbackWindowSize(picture, panelHeight, scale)});
}

PXPWindowFrame PXPWindowSizing::topEdgeKept(const PXPWindowFrame& window, Size size) const
{
    return placedInside({window.x, window.y, size});
}

PXPWindowFrame PXPWindowSizing::halfSizeFrame(const PXPWindowFrame& window, Size picture,
                                              double panelHeight) const
{
    return topEdgeKept(window, playbackWindowSize(picture, panelHeight, PXPWindowScale::Half));
}

PXPWindowFrame PXPWindowSizing::fitScreenFrame(Size picture, double panelHeight) const
{
    return openingFrame(picture, panelHeight, PXPWindowScale::FitToScreen);
}

PXPWindowFrame PXPWindowSizing::actualSizeFrame(const PXPWindowFrame& window, Size picture,
                                                double panelHeight) const
{
    return topEdgeKept(window, playbackWindowSize(picture, panelHeight, PXPWindowScale::Actual));
}

PXPWindowFrame PXPWindowSizing::aspectRatioFrame(const PXPWindowFrame& window, Size playback,
                                                 double panelHeight) const
{
    const Size size = playbackWindowSize(playback, panelHeight, PXPWindowScale::Actual);
    // The new y is the old bottom edge less the new height, so the bottom stays put: a window at y
    // 100 and 600 high that becomes 500 high moves to y 200, unless placedInside shifts it.
    return placedInside({window.x, window.y + window.size.height - size.height, size});
}

Size PXPWindowSizing::sizeForAspectRatio(Size current, uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0)
        return current;
    // Starts at the whole multiple of a within the width, then grows until both sides cover the
    // current size. For 1000 by 560 at 16:9, k is 62 and gives 992 by 558; one more step gives
    // 1008 by 567.
    const auto k = static_cast<uint64_t>(current.width / static_cast<double>(a));
    double w = static_cast<double>(k * a);
    double h = static_cast<double>(k * b);
    while (w < current.width || h < current.height) {
        w += static_cast<double>(a);
        h += static_cast<double>(b);
    }
    return {w, h};
}

std::pair<uint64_t, uint64_t> PXPWindowSizing::reducedRatio(Size natural)
{
    const auto w = natural.width > 0 ? static_cast<uint64_t>(natural.width) : 0;
    const auto h = natural.height > 0 ? static_cast<uint64_t>(natural.height) : 0;
    const uint64_t g = gcd_AVMTiming(w, h);
    // Guards the divisions below. For 1920 by 1080 the divisor is 120 and the ratio 16:9.
    if (g == 0)
        return {0, 0};
    return {w / g, h / g};
}

std::string PXPWindowSizing::defaultAspectRatioTitle(Size natural)
{
    const auto [a, b] = reducedRatio(natural);
    return fmt::format("Default ({}:{})", a, b);
}

} // namespace pellix
