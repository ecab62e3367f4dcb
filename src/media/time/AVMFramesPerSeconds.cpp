/*
 * Converts between frame rates, clock time bases, ticks per frame and frame numbers using integer
 * ratios. Products are formed in 128 bits or handed to the wide helpers as separate factors, and
 * division comes last, so exact rates do not drift. Most conversions must choose between
 * realSeconds and nominalSeconds, which differ for NTSC rates; frame numbers use realSeconds.
 * AVMTimingFrameNumberAtSecond is the exception to the integer arithmetic, since it takes its time
 * as a double.
 */
#include "media/time/AVMFramesPerSeconds.h"

#include "media/time/AVMWideArithmetic.h"

#include <unordered_set>

namespace pellix {

namespace {

AVMRatio reduced(wide::u128 n, wide::u128 d)
{
    const wide::u128 g = wide::gcd(n, d);
    // The test also keeps a gcd of 0 from being used as a divisor.
    if (g > 1) {
        n /= g;
        d /= g;
    }
    return wide::fitRatio(n, d);
}

uint64_t framesAtTicks(uint64_t ticks, const AVMSecondsPerClockTicks& timeBase,
                       const AVMFramesPerSeconds& fps)
{
    if (timeBase.clockTicks == 0 || fps.realSeconds == 0)
        return 0;
    // The factors go in together and the floor is taken once. With ticks of 1/90000 s, tick 90090
    // at {30000, 1000, 1001} gives 30.03, hence frame 30.
    return wide::mulDivFloor({ticks, timeBase.seconds, fps.frames}, {timeBase.clockTicks, fps.realSeconds});
}

uint64_t saturatingAdd(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? wide::kMax64 : sum;
}

} // namespace

bool operator==(const AVMFramesPerSeconds& a, const AVMFramesPerSeconds& b)
{
    return a.frames == b.frames && a.realSeconds == b.realSeconds && a.nominalSeconds == b.nominalSeconds;
}

// A const at namespace scope is local to its source file by default; the extern declaration in the
// header is what makes this one visible elsewhere.
const AVMFramesPerSeconds kAVMFpsGlobal{600000, 1000, 1000};

AVMFramesPerSeconds AVMFramesPerSecondsMake(uint64_t frames, uint64_t seconds)
{
    return {frames, seconds == 1001 ? 1000 : seconds, seconds};
}

AVMFramesPerSeconds AVMFramesPerSecondsMakeWithRealAndNominal(uint64_t frames, uint64_t realSeconds,
                                                              uint64_t nominalSeconds)
{
    return {frames, realSeconds, nominalSeconds};
}

AVMFramesPerSeconds AVMFramesPerSecondsMakeWithFrameRate(AVMVideoFrameRate videoFrameRate)
{
    // Drop-frame alone is enough for 1001 here, whereas AVMFrameRate::fpsForVideoFrameRate looks
    // at the NTSC bit only.
    const bool ntsc = (videoFrameRate & (kAVMFrameRateDropFrame | kAVMFrameRateNTSC)) != 0;
    return {(videoFrameRate & kAVMFrameRateWholeRateMask) * 1000, 1000, ntsc ? 1001u : 1000u};
}

bool AVMFramesPerSecondsIsValid(AVMFramesPerSeconds fps)
{
    return fps.frames != 0 && fps.realSeconds != 0 && fps.nominalSeconds != 0;
}

AVMFramesPerSeconds AVMFramesPerSecondsFromTimeBase(AVMSecondsPerClockTicks timeBase, AVMRatio ticksPerFrame)
{
    // The ratio is left unreduced when it fits because AVMFramesPerSecondsMake recognises NTSC
    // only by a denominator of exactly 1001. Ticks of 1/30000 s with 1001 per frame give {30000,
    // 1000, 1001}; ticks of 1/90000 s with 3003 per frame give {90000, 3003, 3003}.
    const AVMRatio rate =
            wide::fitRatio(static_cast<wide::u128>(ticksPerFrame.denominator) * timeBase.clockTicks,
                           static_cast<wide::u128>(ticksPerFrame.numerator) * timeBase.seconds);
    return AVMFramesPerSecondsMake(rate.numerator, rate.denominator);
}

AVMFramesPerSeconds AVMFramesPerSecondsFromTimeBaseAndTimeBasesPerFrames(AVMSecondsPerClockTicks timeBase,
                                                                         AVMRatio ticksPerFrame)
{
    return AVMFramesPerSecondsFromTimeBase(timeBase, ticksPerFrame);
}

AVMRatio AVMTimeBasesPerFrame(bool nominal, AVMSecondsPerClockTicks timeBase, AVMFramesPerSeconds fps)
{
    const uint64_t s = nominal ? fps.nominalSeconds : fps.realSeconds;
    if (fps.frames == 0 || fps.realSeconds == 0 || s == 0 || timeBase.seconds == 0 ||
        timeBase.clockTicks == 0)
        return {1, 1};
    // With ticks of 1/90000 s and {30000, 1000, 1001}, the nominal result is 1001 × 90000 ÷ 30000
    // = 3003 ticks and the real one 3000.
    return reduced(static_cast<wide::u128>(s) * timeBase.clockTicks,
                   static_cast<wide::u128>(fps.frames) * timeBase.seconds);
}

AVMRatio AVMTimeBasesPerFrameFromTimeBaseAndFramesPerSeconds(bool nominal, AVMSecondsPerClockTicks timeBase,
                                                             AVMFramesPerSeconds fps)
{
    return AVMTimeBasesPerFrame(nominal, timeBase, fps);
}

AVMRatio AVMTimeBasesPerNominalFrame(AVMSecondsPerClockTicks timeBase, AVMFramesPerSeconds fps)
{
    return AVMTimeBasesPerFrame(true, timeBase, fps);
}

AVMRatio AVMTimeBasesPerRealFrame(AVMSecondsPerClockTicks timeBase, AVMFramesPerSeconds fps)
{
    return AVMTimeBasesPerFrame(false, timeBase, fps);
}

AVMSecondsPerClockTicks AVMTimeBaseFromTimeBasesPerFrameAndFramesPerSeconds(AVMRatio ticksPerFrame,
                                                                            bool nominal,
                                                                            AVMFramesPerSeconds fps)
{
    const uint64_t s = nominal ? fps.nominalSeconds : fps.realSeconds;
    const wide::u128 n = static_cast<wide::u128>(ticksPerFrame.numerator) * fps.frames;
    const wide::u128 d = static_cast<wide::u128>(ticksPerFrame.denominator) * s;
    if (n == 0 && d == 0)
        return kAVMInvalidTime;
    // The arguments are swapped because a time base is seconds over ticks. For 3003/1 ticks per
    // nominal frame at {30000, 1000, 1001}, n is 90090000 and d is 1001, giving 1 second per 90000
    // ticks.
    const AVMRatio base = reduced(d, n);
    return AVMTimeBaseMake(base.numerator, base.denominator);
}

AVMRatio AVMTimeBasesPerFrameFromSeriesOfTimeStamps(const std::vector<uint64_t>& timeStamps)
{
    std::unordered_set<uint64_t> seen;
    uint64_t sum = 0;
    uint64_t previous = 0;
    for (uint64_t stamp : timeStamps) {
        // Stamps should not decrease: a step back wraps to a huge unsigned difference. {1000,
        // 2000, 3500} has differences 1000, 1000 and 1500, and the repeat is skipped, so the
        // result is {2500, 2}. A repeated stamp adds nothing to the sum, but its difference of 0
        // counts once.
        const uint64_t difference = stamp - previous;
        previous = stamp;
        if (seen.insert(difference).second)
            sum = saturatingAdd(sum, difference);
    }
    return {sum, static_cast<uint64_t>(seen.size())};
}

uint64_t AVMFrameNumberForTimeRange(bool inPoint, AVMTimeRange range, AVMFramesPerSeconds fps)
{
    // An end past 64 bits is held at the maximum, so the out point cannot wrap to before the
    // start.
    const uint64_t p = inPoint ? range.start : saturatingAdd(range.start, range.duration);
    return framesAtTicks(p, range.timeBase, fps);
}

uint64_t AVMTimingInFrameNumberForTimeRange(AVMTimeRange range, AVMFramesPerSeconds fps)
{
    return AVMFrameNumberForTimeRange(true, range, fps);
}

uint64_t AVMTimeRangeFramesRepresented(AVMTimeRange range, AVMFramesPerSeconds fps)
{
    return framesAtTicks(range.duration, range.timeBase, fps);
}

uint64_t AVMOutFrameNumberForTimeRange(AVMTimeRange range, AVMFramesPerSeconds fps)
{
    return AVMTimeRangeFramesRepresented(range, fps);
}

uint64_t AVMTimingFrameNumberAtSecond(double seconds, AVMFramesPerSeconds fps)
{
    if (fps.realSeconds == 0)
        return 0;
    // Works in double, so very large frame counts lose exactness; 2.5 seconds at {30000, 1000,
    // 1000} gives 75.
    return wide::toUnsigned(static_cast<double>(fps.frames) * seconds / static_cast<double>(fps.realSeconds));
}

double abs_AVMFrameRate(double x)
{
    return x < 0 ? -x : x;
}

} // namespace pellix
