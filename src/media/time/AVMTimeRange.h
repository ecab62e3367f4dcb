// A span of ticks in a time base, and the functions that build, convert and rescale it.
// Products of ticks and rates are formed in 128 bits: results are exact while they fit
// 64 bits and saturate at 2^64 - 1 beyond.
#pragma once

#include "media/time/AVMSecondsPerClockTicks.h"
#include "media/time/CMTime.h"

#include <cstdint>

namespace pellix {

struct AVMTimeRange {
    AVMSecondsPerClockTicks timeBase;
    uint64_t start = 0;
    uint64_t duration = 0;
};

bool operator==(const AVMTimeRange& a, const AVMTimeRange& b);

// A range and the same range expressed in a second time base.
struct AVMTimeRangeMapping {
    AVMTimeRange originalRange;
    AVMTimeRange mappedRange;
};

AVMTimeRange AVMTimeRangeMake(uint64_t start, uint64_t duration, AVMSecondsPerClockTicks timeBase);
// start = trunc(startSeconds × clockTicks) ÷ timeBase.seconds, duration likewise; the base is
// copied with its flags. A zero timeBase.seconds, negative or NaN seconds give 0 ticks.
AVMTimeRange AVMTimeRangeMakeFromSeconds(double startSeconds, double durationSeconds,
                                         AVMSecondsPerClockTicks timeBase);
// Time base {1, timescale}; start and duration carried to the lcm of their timescales when
// these differ. A part with a timescale <= 0 (an invalid time) and negative values count as 0.
AVMTimeRange AVMTimeRangeMakeFromCMTimeRange(CMTimeRange range);
// CMTimeRangeMake(CMTimeMake(seconds × start, clockTicks), CMTimeMake(seconds × duration,
// clockTicks)), clockTicks cut to 32 bits; values beyond the signed 64-bit range saturate.
CMTimeRange AVMTimeRangeMakeCMTimeRange(AVMTimeRange range);

// The length in seconds: seconds × duration ÷ clockTicks (0.0 for a zero clockTicks).
double AVMTimeRangeSecondsRepresented(AVMTimeRange range);
// {seconds × start, clockTicks}, valid when clockTicks != 0. A product beyond 64 bits is first
// reduced by its common factor with clockTicks (the same point), then saturated.
AVMSecondsPerClockTicks AVMTimeRangeInTime(AVMTimeRange range);
// {seconds × (start + duration), clockTicks}, valid when clockTicks != 0; as the in time.
AVMSecondsPerClockTicks AVMTimeRangeOutTime(AVMTimeRange range);

// The range in the target base (target kept whole, flags included):
// v' = floor(v × s1 × t2 ÷ (t1 × s2)) for start and duration. When the range's clockTicks or
// the target's seconds are 0 the conversion is undefined and start and duration are 0.
AVMTimeRange AVMTimeRangeScaledToTimeBase(AVMTimeRange range, AVMSecondsPerClockTicks timeBase);

AVMTimeRangeMapping AVMTimeRangeMappingMake(AVMTimeRange originalRange, AVMTimeRange mappedRange);
AVMTimeRangeMapping AVMTimeRangeMappingMakeFromTimeRange(AVMTimeRange range,
                                                         AVMSecondsPerClockTicks timeBase);

} // namespace pellix
