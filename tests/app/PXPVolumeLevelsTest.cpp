/*
 * Pins the volume steps, the icon name for a level and the clamping to the range 0 to 1.
 */
#include "app/PXPVolumeLevels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pellix {
namespace {

TEST(PXPVolumeLevels, StepsUpAndDownThroughFifths)
{
    struct Case {
        float from;
        double up, down;
    };
    // The steps are float values widened to double, so the exact comparison needs the f suffix:
    // 0.2f is not 0.2. A level between steps goes to the next one in that direction, 0.3 to 0.4 or
    // 0.2.
    const Case cases[] = {
            {0.0f, 0.2f, 0.0},  {0.1f, 0.2f, 0.0}, {0.2f, 0.4f, 0.0}, {0.3f, 0.4f, 0.2f},
            {0.7f, 0.8f, 0.6f}, {0.8f, 1.0, 0.6f}, {0.9f, 1.0, 0.8f}, {1.0f, 1.0, 0.8f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PXPVolumeLevels::increasedLevel(c.from), c.up) << c.from;
        EXPECT_EQ(PXPVolumeLevels::decreasedLevel(c.from), c.down) << c.from;
    }
}

TEST(PXPVolumeLevels, IconsByLevelAndClamping)
{
    // The icon changes between 0.33 and 0.34 and again between 0.66 and 0.67.
    const std::pair<double, const char*> cases[] = {
            {0.0, "no volume-01"},        {0.1, "volume down-01 white"}, {0.33, "volume down-01 white"},
            {0.34, "volume two-01"},      {0.5, "volume two-01"},        {0.66, "volume two-01"},
            {0.67, "volume up-01 white"}, {1.0, "volume up-01 white"},
    };
    for (const auto& [level, name] : cases)
        EXPECT_EQ(std::string(PXPVolumeLevels::imageNameForAudioVolumeLevel(level)), name) << level;
    EXPECT_EQ(PXPVolumeLevels::clampedLevel(1.5), 1.0);
    EXPECT_EQ(PXPVolumeLevels::clampedLevel(-0.5), 0.0);
    // NaN fails every ordered comparison, so its result is pinned separately: silence.
    EXPECT_EQ(PXPVolumeLevels::clampedLevel(std::nan("")), 0.0);
}

} // namespace
} // namespace pellix
