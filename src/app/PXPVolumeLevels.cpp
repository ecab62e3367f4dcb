/*
 * Holds a volume level to its range, moves it to the next step up or down and picks its icon,
 * without keeping any state.
 */
#include "app/PXPVolumeLevels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pellix {

namespace {
constexpr std::array<float, 4> kSteps{0.2f, 0.4f, 0.6f, 0.8f};
}

double PXPVolumeLevels::clampedLevel(double level)
{
    // std::clamp would hand NaN through unchanged.
    if (std::isnan(level))
        return 0.0;
    return std::clamp(level, 0.0, 1.0);
}

double PXPVolumeLevels::increasedLevel(float sliderValue)
{
    // Both sides are floats, so a slider at exactly 0.4f is not below that step and moves on to
    // 0.6.
    for (float step : kSteps)
        if (sliderValue < step)
            return step;
    return 1.0;
}

double PXPVolumeLevels::decreasedLevel(float sliderValue)
{
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (sliderValue > *it)
            return *it;
    return 0.0;
}

const char* PXPVolumeLevels::imageNameForAudioVolumeLevel(double level)
{
    if (level == 0.0)
        return "no volume-01";
    if (level < static_cast<double>(0.33f))
        return "volume down-01 white";
    if (level < static_cast<double>(0.66f))
        return "volume two-01";
    return "volume up-01 white";
}

} // namespace pellix
