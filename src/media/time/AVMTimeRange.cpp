/*
 * Builds spans of ticks, converts them to and from seconds and platform times, and rescales them
 * between time bases. A range carries its own base, and its tick counts have meaning only together
 * with it. Rescaling goes through mulDivFloor, while the in and out points are multiplied out in
 * 128 bits by timePoint. Equality includes the base and its flags, so the same span held in two
 * bases compares unequal.
 */
#include "media/time/AVMTimeRange.h"

#include "media/time/AVMWideArithmetic.h"

#include <cstdint>

namespace pellix {

namespace {

uint64_t ticksFromSeconds(double seconds, AVMSecondsPerClockTicks timeBase)
{
    if (timeBase.seconds == 0)
        return 0;
    // Rounding down happens twice, once on the product and once in the integer division: 1.5 s on
    // {1001, 30000} gives 45000 / 1001 = 44 ticks.
    return wide::toUnsigned(seconds * static_cast<double>(timeBase.clockTicks)) / timeBase.seconds;
}

// The time point seconds × ticks ÷ clockTicks, kept as exact as 64 bits allow.
AVMSecondsPerClockTicks timePoint(uint64_t seconds, wide::u128 ticks, uint64_t clockTicks)
{
    wide::u128 value = 0;
    // The out time passes a sum of up to 65 bits, and times a 64-bit seconds that can exceed even
    // 128 bits, hence the checked multiply.
    if (__builtin_mul_overflow(ticks, static_cast<wide::u128>(seconds), &value))
        return AVMTimeBaseMake(wide::kMax64, clockTicks);
    // A value that fits keeps clockTicks as it is, so such points of one base share a denominator;
    // the fitted form may come back with a smaller one.
    const AVMRatio point = value > wide::kMax64 ? wide::fitRatio(value, clockTicks)
                                                : AVMRatio{static_cast<uint64_t>(value), clockTicks};
    return AVMTimeBaseMake(point.numerator, point.denominator);
}

// A CMTime part taking part in the conversion: valid timescale, value clamped at 0.
struct TimePart {
    uint64_t value = 0;
    uint64_t scale = 0;
};

TimePart partOf(const CMTime& t)
{
    // The zero scale returned here is the mark by which carriedTo and
    // AVMTimeRangeMakeFromCMTimeRange leave an invalid part out.
    if (t.timescale <= 0)
        return {};
    return {t.value > 0 ? static_cast<uint64_t>(t.value) : 0, static_cast<uint64_t>(t.timescale)};
}

uint64_t carriedTo(const TimePart& part, uint64_t scale)
{
    if (part.scale == 0)
        return 0;
    return wide::mulDivFloor({part.value, scale}, {part.scale});
}

int64_t toCMTimeValue(uint64_t seconds, uint64_t ticks)
{
    // Two 64-bit factors fit 128 bits, so the product is exact before it is clamped.
    const wide::u128 v = static_cast<wide::u128>(seconds) * ticks;
    return v > static_cast<wide::u128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(v);
}

} // namespace

bool operator==(const AVMTimeRange& a, const AVMTimeRange& b)
{
    return a.timeBase == b.timeBase && a.start == b.start && a.duration == b.duration;
}

AVMTimeRange AVMTimeRangeMake(uint64_t start, uint64_t duration, AVMSecondsPerClockTicks timeBase)
{
    return {timeBase, start, duration};
}

AVMTimeRange AVMTimeRangeMakeFromSeconds(double startSeconds, double durationSeconds,
                                         AVMSecondsPerClockTicks timeBase)
{
    return {timeBase, ticksFromSeconds(startSeconds, timeBase), ticksFromSeconds(durationSeconds, timeBase)};
}

AVMTimeRange AVMTimeRangeMakeFromCMTimeRange(CMTimeRange range)
{
    const TimePart start = partOf(range.start);
    const TimePart duration = partOf(range.duration);
    uint64_t scale = start.scale;
    if (start.scale != duration.scale) {
        // Both scales are below 2^31, so their lcm fits 64 bits; a zero (invalid) one is left out.
        scale = start.scale == 0      ? duration.scale
                : duration.scale == 0 ? start.scale
                                      : lcm_AVMTiming(start.scale, duration.scale);
    }
    // The common scale is a multiple of each valid one, so no ticks are lost: 5/24 and 10/30 meet
    // at 120 as 25 and 40. When both parts are invalid the scale is 0 and the base is not marked
    // valid.
    return {AVMTimeBaseMake(1, scale), carriedTo(start, scale), carriedTo(duration, scale)};
}

CMTimeRange AVMTimeRangeMakeCMTimeRange(AVMTimeRange range)
{
    const auto scale = static_cast<int32_t>(range.timeBase.clockTicks);
    return CMTimeRangeMake(CMTimeMake(toCMTimeValue(range.timeBase.seconds, range.start), scale),
                           CMTimeMake(toCMTimeValue(range.timeBase.seconds, range.duration), scale));
}

double AVMTimeRangeSecondsRepresented(AVMTimeRange range)
{
    if (range.timeBase.clockTicks == 0)
        return 0.0;
    // The integer product comes first so that rounding starts with the conversion to floating
    // point: 30 ticks of {1001, 30000} are 30030 / 30000 = 1.001 s.
    const wide::u128 product = static_cast<wide::u128>(range.timeBase.seconds) * range.duration;
    return static_cast<double>(static_cast<long double>(product) /
                               static_cast<long double>(range.timeBase.clockTicks));
}

AVMSecondsPerClockTicks AVMTimeRangeInTime(AVMTimeRange range)
{
    return timePoint(range.timeBase.seconds, range.start, range.timeBase.clockTicks);
}

AVMSecondsPerClockTicks AVMTimeRangeOutTime(AVMTimeRange range)
{
    // Start is widened before the addition; a 64-bit sum could wrap.
    return timePoint(range.timeBase.seconds, static_cast<wide::u128>(range.start) + range.duration,
                     range.timeBase.clockTicks);
}

AVMTimeRange AVMTimeRangeScaledToTimeBase(AVMTimeRange range, AVMSecondsPerClockTicks timeBase)
{
    const uint64_t s1 = range.timeBase.seconds;
    const uint64_t t1 = range.timeBase.clockTicks;
    const uint64_t s2 = timeBase.seconds;
    const uint64_t t2 = timeBase.clockTicks;
    // These two become the divisors below, and mulDivFloor needs them non-zero.
    if (t1 == 0 || s2 == 0)
        return {timeBase, 0, 0};
    // Start and duration are floored separately, so the mapped end can fall a tick short. From {1,
    // 3} to {1, 2}, start 1 and duration 1 both become 0, while the source end of 2 would map to
    // 1.
    return {timeBase, wide::mulDivFloor({range.start, s1, t2}, {t1, s2}),
            wide::mulDivFloor({range.duration, s1, t2}, {t1, s2})};
}

AVMTimeRangeMapping AVMTimeRangeMappingMake(AVMTimeRange originalRange, AVMTimeRange mappedRange)
{
    return {originalRange, mappedRange};
}

AVMTimeRangeMapping AVMTimeRangeMappingMakeFromTimeRange(AVMTimeRange range, AVMSecondsPerClockTicks timeBase)
{
    return {range, AVMTimeRangeScaledToTimeBase(range, timeBase)};
}

} // namespace pellix
