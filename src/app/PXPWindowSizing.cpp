#include "app/PXPWindowSizing.h"

#include "media/time/AVMRatio.h"

#include <fmt/format.h>

namespace pellix {

PXPWindowFrame PXPWindowSizing::scaleSizeToFitTheScreen(Size size) const
{
    const double sw = screen_.width;
    const double sh = screen_.height;
    PXPWindowFrame frame{0, sh, {0, 0}};
    const double side = sw > sh ? size.height : size.width;
    if (side <= 0)
        return frame;
    double s = (sw > sh ? sh : sw) / side;
    double w = size.width * s;
    double h = size.height * s;
    while (w > sw) {
        s -= 0.1;
        if (s <= 0 || h <= sh)
            break;
        w *= s;
        h *= s;
    }
    frame.size = {w, h};
    return frame;
}

PXPWindowFrame PXPWindowSizing::openingFrame(Size video, double panelHeight,
                                             const std::optional<std::string>& sizing) const
{
    PXPWindowFrame frame{0, screen_.height, video};
    if (sizing == "halfSize") {
        frame.size = {video.width / 2, video.height / 2};
    } else if (sizing == "fitToScreen") {
        frame = scaleSizeToFitTheScreen(video);
    }
    const double w = frame.size.width;
    const double h = frame.size.height;
    const double windowHeight = h + panelHeight;
    const double windowWidth = h > 0 ? w / h * windowHeight : w;
    frame.size = {windowWidth, windowHeight};
    if (windowWidth > screen_.width || windowHeight > screen_.height)
        frame = scaleSizeToFitTheScreen(frame.size);
    return frame;
}

Size PXPWindowSizing::sizeForAspectRatio(Size current, uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0)
        return current;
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
    if (g == 0)
        return {0, 0};
    return {w / g, h / g};
}

std::string PXPWindowSizing::defaultAspectRatioTitle(Size natural)
{
    const auto [a, b] = reducedRatio(natural);
    return fmt::format("Default ({}:{})", a, b);
}

PXPWindowFrame PXPWindowSizing::halfSizeFrame(const PXPWindowFrame& window, Size video) const
{
    Size size{video.width * 0.5, video.height * 0.5};
    const PXPWindowFrame fitted = scaleSizeToFitTheScreen(video);
    if (size.width > fitted.size.width || size.height > fitted.size.height)
        size = fitted.size;
    return {window.x, window.y + window.size.height - size.height, size};
}

PXPWindowFrame PXPWindowSizing::fitScreenFrame(Size video) const
{
    return scaleSizeToFitTheScreen(video);
}

PXPWindowFrame PXPWindowSizing::actualSizeFrame(const PXPWindowFrame& window, Size video) const
{
    const PXPWindowFrame fitted = scaleSizeToFitTheScreen(video);
    if (video.width > fitted.size.width || video.height > fitted.size.height)
        return {0, fitted.y + window.size.height - fitted.size.height, fitted.size};
    return {window.x, window.y + window.size.height - video.height, video};
}

} // namespace pellix
