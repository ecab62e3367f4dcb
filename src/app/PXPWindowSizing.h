// The playback window's size arithmetic: fitting a size to the screen, the size a window opens
// at for a sizing choice, the aspect-ratio steps and the half, fit and actual size actions.
// Frames are in screen points with the origin at the bottom left, as the window code expects.
#pragma once

#include "base/Size.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pellix {

struct PXPWindowFrame {
    double x = 0;
    double y = 0;
    Size size;
    friend bool operator==(const PXPWindowFrame&, const PXPWindowFrame&) = default;
};

class PXPWindowSizing {
public:
    // The screen's size; zero when there is no screen.
    explicit PXPWindowSizing(Size screen) : screen_(screen) {}

    // Scales (w, h) by the screen's limiting side, then lowers the factor in steps of 0.1 while
    // the width and the height both still exceed the screen. Origin (0, screen height).
    PXPWindowFrame scaleSizeToFitTheScreen(Size size) const;

    // The frame a playback window opens at: the video size after the sizing choice ("halfSize",
    // "fitToScreen", anything else keeps it), the control panel added below with the video's
    // aspect kept, fitted to the screen when it does not fit.
    PXPWindowFrame openingFrame(Size video, double panelHeight,
                                const std::optional<std::string>& sizing) const;

    // The smallest whole multiple of (a, b), grown from (W ÷ a) × (a, b), that covers `current`.
    static Size sizeForAspectRatio(Size current, uint64_t a, uint64_t b);
    // "Default (%d:%d)" of the size reduced by the greatest common divisor of its sides.
    static std::string defaultAspectRatioTitle(Size natural);
    // The reduced ratio of a size, each side truncated to a whole number.
    static std::pair<uint64_t, uint64_t> reducedRatio(Size natural);

    // The sizing actions on a window at `window`, for the video size `video`.
    PXPWindowFrame halfSizeFrame(const PXPWindowFrame& window, Size video) const;
    PXPWindowFrame fitScreenFrame(Size video) const;
    PXPWindowFrame actualSizeFrame(const PXPWindowFrame& window, Size video) const;

private:
    Size screen_;
};

} // namespace pellix
