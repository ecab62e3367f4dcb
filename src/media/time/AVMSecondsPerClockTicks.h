// A time base (one tick lasts seconds ÷ clockTicks) that doubles as a time point
// (seconds ÷ clockTicks seconds), with its builders and comparisons.
#pragma once

#include "media/time/AVMRatio.h"
#include "media/time/CMTime.h"

#include <cstdint>

namespace pellix {

inline constexpr uint32_t kAVMTimeFlagValid = 0x1;
inline constexpr uint32_t kAVMTimeFlagIndefinite = 0x10;

struct AVMSecondsPerClockTicks {
    uint64_t seconds = 0;
    uint64_t clockTicks = 0;
    uint32_t flags = 0;
};

// Field-wise equality, flags included (AVMTimeBasesAreEqual ignores the flags).
bool operator==(const AVMSecondsPerClockTicks& a, const AVMSecondsPerClockTicks& b);

extern const AVMSecondsPerClockTicks kAVMUniversalTimeBase; // {1, 1000000, valid}: microseconds
extern const AVMSecondsPerClockTicks kAVMInvalidTime;       // {0, 0, 0}
extern const AVMSecondsPerClockTicks kAVMIndefiniteTime;    // {0, 0, valid | indefinite}

// Valid exactly when clockTicks != 0.
AVMSecondsPerClockTicks AVMTimeBaseMake(uint64_t seconds, uint64_t clockTicks);
// Never marked valid.
AVMSecondsPerClockTicks AVMSecondsPerClockTicksMake(uint64_t seconds, uint64_t clockTicks);
AVMSecondsPerClockTicks AVMTimeMake(uint64_t value, uint64_t timescale);
AVMSecondsPerClockTicks AVMTimePointMake(uint64_t value, uint64_t timescale);
AVMSecondsPerClockTicks AVMTimeMakeWithRatio(AVMRatio ratio);
AVMSecondsPerClockTicks AVMTimeBaseMakeWithSecondsPerClockTicks(AVMSecondsPerClockTicks timeBase);
// The time point at `seconds` in ticks of timeBase: {clockTicks × seconds ÷ timeBase.seconds,
// clockTicks}. A zero timeBase.seconds, a negative or NaN time give the value 0; values beyond
// 2^64 - 1 saturate.
AVMSecondsPerClockTicks AVMTimeMakeFromSeconds(double seconds, AVMSecondsPerClockTicks timeBase);

// {value, timescale widened with its sign}; flags and epoch of the CMTime are ignored.
AVMSecondsPerClockTicks AVMTimeBaseMakeFromCMTime(CMTime time);
// CMTimeMake(seconds, clockTicks cut to 32 bits).
CMTime AVMTimeBaseMakeCMTime(AVMSecondsPerClockTicks timeBase);

// The coarsest base whose tick divides the ticks of both a and b exactly: {lcm of the seconds,
// lcm of the ticks re-expressed over those seconds}. A base with zero seconds takes no part
// (the other is returned, marked valid when its clockTicks != 0; both zero give kAVMInvalidTime).
// When the common base does not fit 64 bits the result is kAVMInvalidTime.
AVMSecondsPerClockTicks AVMTimeBaseMakeSmallestCommonTimeBase(AVMSecondsPerClockTicks a,
                                                              AVMSecondsPerClockTicks b);

// Equal seconds and clockTicks; flags are not compared.
bool AVMTimeBasesAreEqual(AVMSecondsPerClockTicks a, AVMSecondsPerClockTicks b);
bool AVMTimeIsValid(AVMSecondsPerClockTicks time);
bool AVMTimeIsInvalid(AVMSecondsPerClockTicks time);

} // namespace pellix
