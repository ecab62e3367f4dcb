/*
 * Builds platform times and ranges, deriving the valid flag from a positive timescale and leaving
 * the epoch at zero.
 */
#include "media/time/CMTime.h"

#include "media/time/AVMWideArithmetic.h"

#include <cmath>

namespace pellix {

CMTime CMTimeMake(int64_t value, int32_t timescale)
{
    CMTime t;
    t.value = value;
    t.timescale = timescale;
    t.flags = timescale > 0 ? kCMTimeFlags_Valid : 0;
    return t;
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale)
{
    if (std::isnan(seconds) || timescale <= 0)
        return CMTimeMake(0, 0);
    // Rounding comes before the cast, which would truncate: 0.04 s at 90 is 3.6 and gives 4.
    return CMTimeMake(wide::toSigned(std::round(seconds * timescale)), timescale);
}

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration)
{
    return {start, duration};
}

} // namespace pellix
