/*
 * Reads the steady clock, which does not jump when wall time is changed.
 */
#include "base/HostClock.h"

#include <chrono>

namespace pellix {

int64_t hostTimeNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace pellix
