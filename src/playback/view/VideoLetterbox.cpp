/*
 * Scales the picture by the smaller of the two view-to-picture ratios and halves the leftover
 * pixels into offsets.
 */
#include "playback/view/VideoLetterbox.h"

#include <algorithm>
#include <cmath>

namespace pellix {

VideoViewport letterboxViewport(uint64_t pictureWidth, uint64_t pictureHeight, int viewWidth, int viewHeight)
{
    if (pictureWidth == 0 || pictureHeight == 0 || viewWidth <= 0 || viewHeight <= 0) {
        return {};
    }
    // A 1920 x 1080 picture in a 960 x 600 view takes min(0.5, 0.556), giving 960 x 540 at y = 30.
    const double scale =
            std::min(double(viewWidth) / double(pictureWidth), double(viewHeight) / double(pictureHeight));
    // Rounding can reach 0 for a very thin picture; the clamp keeps at least one pixel and never
    // exceeds the view.
    const int width = std::clamp(int(std::lround(double(pictureWidth) * scale)), 1, viewWidth);
    const int height = std::clamp(int(std::lround(double(pictureHeight) * scale)), 1, viewHeight);
    return {(viewWidth - width) / 2, (viewHeight - height) / 2, width, height};
}

} // namespace pellix
