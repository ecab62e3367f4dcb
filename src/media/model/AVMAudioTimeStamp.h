// When an audio render happens: the host time of the render and its position in samples.
#pragma once

#include <cstdint>

namespace pellix {

struct AVMAudioTimeStamp {
    int64_t hostTimeNs = 0;  // steady-clock nanoseconds, as base/HostClock.h counts them
    double sampleTime = 0.0; // samples rendered by the output stream so far
};

} // namespace pellix
