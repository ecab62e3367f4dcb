// An exact frame rate (frames per realSeconds; nominalSeconds carries the NTSC denominator) and
// the frame arithmetic between rates, time bases and time ranges.
// Frame i at rate frames/realSeconds lies at i × realSeconds ÷ frames seconds, exactly.
#pragma once

#include "media/time/AVMRatio.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "media/time/AVMTimeRange.h"
#include "media/time/AVMVideoFrameRate.h"

#include <cstdint>
#include <vector>

namespace pellix {

// Video rates are kept in thousandths: n fps is {n×1000, 1000, 1000}, its NTSC form
// {n×1000, 1000, 1001}.
struct AVMFramesPerSeconds {
    uint64_t frames = 0;
    uint64_t realSeconds = 0;
    uint64_t nominalSeconds = 0;
};

bool operator==(const AVMFramesPerSeconds& a, const AVMFramesPerSeconds& b);

// {600000, 1000, 1000}: the global 600-frames-per-second clock (units of 1/600 s).
extern const AVMFramesPerSeconds kAVMFpsGlobal;

// {frames, realSeconds = 1000 when seconds is 1001 else seconds, nominalSeconds = seconds}.
AVMFramesPerSeconds AVMFramesPerSecondsMake(uint64_t frames, uint64_t seconds);
AVMFramesPerSeconds AVMFramesPerSecondsMakeWithRealAndNominal(uint64_t frames, uint64_t realSeconds,
                                                              uint64_t nominalSeconds);
// {(code & 0xFFF) × 1000, 1000, 1001 when the drop-frame or NTSC bit is set, else 1000}.
AVMFramesPerSeconds AVMFramesPerSecondsMakeWithFrameRate(AVMVideoFrameRate videoFrameRate);
// All three fields non-zero.
bool AVMFramesPerSecondsIsValid(AVMFramesPerSeconds fps);

// The rate of frames lasting ticksPerFrame ticks of timeBase:
// AVMFramesPerSecondsMake(denominator × clockTicks, numerator × seconds), reduced only when the
// products do not fit 64 bits.
AVMFramesPerSeconds AVMFramesPerSecondsFromTimeBase(AVMSecondsPerClockTicks timeBase, AVMRatio ticksPerFrame);
AVMFramesPerSeconds AVMFramesPerSecondsFromTimeBaseAndTimeBasesPerFrames(AVMSecondsPerClockTicks timeBase,
                                                                         AVMRatio ticksPerFrame);

// Ticks of timeBase per frame, reduced: s × clockTicks ÷ (frames × timeBase.seconds), with
// s = nominalSeconds (nominal) or realSeconds. Any zero among frames, realSeconds, s and the
// time base's fields gives {1, 1}.
AVMRatio AVMTimeBasesPerFrame(bool nominal, AVMSecondsPerClockTicks timeBase, AVMFramesPerSeconds fps);
AVMRatio AVMTimeBasesPerFrameFromTimeBaseAndFramesPerSeconds(bool nominal, AVMSecondsPerClockTicks timeBase,
                                                             AVMFramesPerSeconds fps);
AVMRatio AVMTimeBasesPerNominalFrame(AVMSecondsPerClockTicks timeBase, AVMFramesPerSeconds fps);
AVMRatio AVMTimeBasesPerRealFrame(AVMSecondsPerClockTicks timeBase, AVMFramesPerSeconds fps);

// The time base in which one frame lasts ticksPerFrame ticks: with n = numerator × frames and
// d = denominator × s, {d ÷ gcd(n, d), n ÷ gcd(n, d)}, valid when that clockTicks != 0.
// n = d = 0 gives kAVMInvalidTime.
AVMSecondsPerClockTicks AVMTimeBaseFromTimeBasesPerFrameAndFramesPerSeconds(AVMRatio ticksPerFrame,
                                                                            bool nominal,
                                                                            AVMFramesPerSeconds fps);

// {sum of the distinct successive differences (the first counted from 0), their count}, unreduced.
// An empty series gives {0, 0}; the sum saturates.
AVMRatio AVMTimeBasesPerFrameFromSeriesOfTimeStamps(const std::vector<uint64_t>& timeStamps);

// floor(p × seconds × frames ÷ (clockTicks × realSeconds)) with p = start (in point) or
// start + duration (out point). A zero clockTicks or realSeconds gives 0.
uint64_t AVMFrameNumberForTimeRange(bool inPoint, AVMTimeRange range, AVMFramesPerSeconds fps);
uint64_t AVMTimingInFrameNumberForTimeRange(AVMTimeRange range, AVMFramesPerSeconds fps);
// Whole frames in the duration: floor(seconds × duration × frames ÷ (clockTicks × realSeconds));
// 0 for a zero clockTicks or realSeconds.
uint64_t AVMTimeRangeFramesRepresented(AVMTimeRange range, AVMFramesPerSeconds fps);
uint64_t AVMOutFrameNumberForTimeRange(AVMTimeRange range, AVMFramesPerSeconds fps);
// frames × seconds ÷ realSeconds, truncated; 0 for a zero realSeconds, negative or NaN seconds.
uint64_t AVMTimingFrameNumberAtSecond(double seconds, AVMFramesPerSeconds fps);

double abs_AVMFrameRate(double x);

} // namespace pellix
