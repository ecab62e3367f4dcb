/*
 * Turns a refresh rate into whole nanoseconds per refresh, at least 1: 60 Hz gives 16666667.
 */
#include "base/DisplayLink.h"

#include <cmath>

namespace pellix {

DisplayLink::~DisplayLink() = default;

int64_t refreshPeriodForRate(double refreshHz)
{
    if (!std::isfinite(refreshHz) || refreshHz <= 0)
        refreshHz = 60;
    int64_t period = std::llround(1e9 / refreshHz);
    return period > 0 ? period : 1;
}

} // namespace pellix
