// Where a picture goes in the view: the largest rectangle of the picture's aspect ratio that
// fits the view, centred, with black bars on the two remaining sides. Qt-free.
#pragma once

#include <cstdint>

namespace pellix {

// Pixels, origin at the top left of the view.
struct VideoViewport {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const VideoViewport&, const VideoViewport&) = default;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

// Empty when the picture or the view has no area.
VideoViewport letterboxViewport(uint64_t pictureWidth, uint64_t pictureHeight, int viewWidth, int viewHeight);

} // namespace pellix
