#include "playback/view/VideoLetterbox.h"

#include <gtest/gtest.h>

namespace pellix {
namespace {

TEST(VideoLetterbox, PictureKeepsItsAspectRatioCentred)
{
    struct Case {
        uint64_t pictureWidth, pictureHeight;
        int viewWidth, viewHeight;
        VideoViewport expected;
    } cases[] = {
            {1920, 1080, 320, 180, {0, 0, 320, 180}}, // same shape: fills
            {160, 120, 320, 180, {40, 0, 240, 180}},  // 4:3 in 16:9: bars left and right
            {320, 90, 320, 180, {0, 45, 320, 90}},    // wider: bars top and bottom
            {720, 480, 320, 180, {25, 0, 270, 180}},  // 3:2
            {100, 100, 7, 1000, {0, 496, 7, 7}},      // tall, narrow view
            {4, 3, 1, 1, {0, 0, 1, 1}},               // never below one pixel
            {0, 1080, 320, 180, {}},                  // no picture
            {1920, 1080, 0, 180, {}},                 // no view
    };
    for (const auto& c : cases) {
        EXPECT_EQ(letterboxViewport(c.pictureWidth, c.pictureHeight, c.viewWidth, c.viewHeight), c.expected)
                << c.pictureWidth << "x" << c.pictureHeight << " in " << c.viewWidth << "x" << c.viewHeight;
    }
}

} // namespace
} // namespace pellix
