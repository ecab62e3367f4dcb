// The player's window size arithmetic: the size a window takes for a sizing choice, fitted into
// the part of its screen that windows may cover, the aspect-ratio steps and where a resized
// window goes. Frames are in the desktop's coordinates as Qt gives them: origin at the top left.
#pragma once

#include "base/Size.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

class QRect;
class QScreen;

namespace pellix {

struct PXPWindowFrame {
    double x = 0;
    double y = 0;
    Size size;
    friend bool operator==(const PXPWindowFrame&, const PXPWindowFrame&) = default;
};

// The picture at its own size, at half of it, or as large as the screen allows.
enum class PXPWindowScale { Actual, Half, FitToScreen };

class PXPWindowSizing {
public:
    // `area`: the part of the window's screen that windows may cover (the screen less the
    // desktop's panels); empty when the screen is unknown, and then windows are not moved and
    // only a window larger than a common screen is fitted (windowSize).
    explicit PXPWindowSizing(PXPWindowFrame area) : area_(area) {}
    // The available area of `screen` (none: the screen is unknown).
    static PXPWindowSizing onScreen(const QScreen* screen);
    // A window geometry in whole points: the position rounded and the size cut (at least 1), so
    // that a frame fitted inside the area stays inside.
    static QRect geometryOf(const PXPWindowFrame& frame);

    // The choice a "playbackSizing" value names: "halfSize", "fitToScreen", else actual size.
    static PXPWindowScale scaleNamed(const std::optional<std::string>& sizing);

    // The largest factor s for which a window of picture × s with `chrome` added lies inside
    // the area: the smaller of the two sides' factors. None when the screen is unknown.
    std::optional<double> largestScale(Size picture, Size chrome) const;
    // The window for `picture` scaled by `wanted` (none: as large as fits) with `chrome` added,
    // the factor lowered to the largest that fits and raised so that the picture is at least
    // `leastPictureHeight` high. Where the screen is unknown the picture keeps its own size at
    // "as large as fits", and the window is sized as on a 1920 × 1080 screen where it would not
    // fit one. A picture too wide for any such window is letterboxed instead: the window is as
    // wide as the picture at `wanted` (at most the area's width), its picture area as high as
    // the picture at that width, at least `leastPictureHeight`.
    Size windowSize(Size picture, Size chrome, std::optional<double> wanted) const;
    // The least height of a window's picture area below `chromeHeight` of chrome: a third of
    // it, in whole points, so that the picture area is at least a quarter of the window.
    static double leastPictureHeight(double chromeHeight);
    // `frame` moved the least that puts it inside the area (its top left when it is larger).
    PXPWindowFrame placedInside(PXPWindowFrame frame) const;

    // `size` scaled by the largest factor that fits the area, at the area's top left.
    PXPWindowFrame scaleSizeToFitTheScreen(Size size) const;

    // What the playback window adds to its picture: the panel's height below it, and the width
    // that keeps the whole window in the picture's proportions.
    static Size playbackChrome(Size picture, double panelHeight);
    // The playback window for `picture` at the sizing choice, at the area's top left.
    PXPWindowFrame openingFrame(Size picture, double panelHeight, PXPWindowScale scale) const;
    // The sizing actions on the playback window at `window`: half and actual size keep its left
    // and top edges, fit to screen goes to the area's top left; each is then put inside the area.
    PXPWindowFrame halfSizeFrame(const PXPWindowFrame& window, Size picture, double panelHeight) const;
    PXPWindowFrame fitScreenFrame(Size picture, double panelHeight) const;
    PXPWindowFrame actualSizeFrame(const PXPWindowFrame& window, Size picture, double panelHeight) const;
    // The window for new playback dimensions at their own size, its left and bottom edges kept.
    PXPWindowFrame aspectRatioFrame(const PXPWindowFrame& window, Size playback, double panelHeight) const;

    // The smallest whole multiple of (a, b), grown from (W ÷ a) × (a, b), that covers `current`.
    static Size sizeForAspectRatio(Size current, uint64_t a, uint64_t b);
    // "Default (%d:%d)" of the size reduced by the greatest common divisor of its sides.
    static std::string defaultAspectRatioTitle(Size natural);
    // The reduced ratio of a size, each side truncated to a whole number.
    static std::pair<uint64_t, uint64_t> reducedRatio(Size natural);

private:
    static bool isArea(Size size) { return size.width > 0 && size.height > 0; }
    bool screenKnown() const { return isArea(area_.size); }
    static double largestScaleIn(Size area, Size picture, Size chrome);
    // windowSize inside `area`; with no area (nothing known to fit) nothing is fitted.
    static Size windowSizeIn(Size area, Size picture, Size chrome, std::optional<double> wanted);
    static bool fitsIn(Size area, Size size);
    static Size letterboxedSizeIn(Size area, Size picture, double chromeHeight, std::optional<double> wanted);
    Size playbackWindowSize(Size picture, double panelHeight, PXPWindowScale scale) const;
    PXPWindowFrame topEdgeKept(const PXPWindowFrame& window, Size size) const;

    PXPWindowFrame area_;
};

} // namespace pellix
