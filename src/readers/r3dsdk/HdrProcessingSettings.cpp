/*
 * Forces the blend bias into its limits; NaN is tested first because std::clamp would hand it back
 * unchanged.
 */
#include "readers/r3dsdk/HdrProcessingSettings.h"

#include <algorithm>
#include <cmath>

namespace pellix::R3DSDK {

void HdrProcessingSettings::CheckBounds()
{
    Bias = std::isnan(Bias) ? HdrProcessingLimits::BiasDefault
                            : std::clamp(Bias, HdrProcessingLimits::BiasMin, HdrProcessingLimits::BiasMax);
}

} // namespace pellix::R3DSDK
