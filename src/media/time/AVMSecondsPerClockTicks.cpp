/*
 * Builds, converts and compares values of seconds over clockTicks, used both as time bases and as
 * time points. The builders that compute a value end in AVMTimeBaseMake, which derives the valid
 * flag from a non-zero clockTicks. The validity tests read that flag and not the numbers, so a
 * value assembled by other means counts as invalid until its flag is set.
 */
#include "media/time/AVMSecondsPerClockTicks.h"

#include "media/time/AVMWideArithmetic.h"

namespace pellix {

namespace {

uint32_t validWhenNonZero(uint64_t clockTicks)
{
    return clockTicks != 0 ? kAVMTimeFlagValid : 0;
}

// lcm in 128 bits (the exported lcm wraps beyond 64 bits).
wide::u128 wideLcm(wide::u128 a, wide::u128 b)
{
    if (a == 0 || b == 0)
        return 0;
    if (a == b)
        return a;
    return a / wide::gcd(a, b) * b;
}

} // namespace

bool operator==(const AVMSecondsPerClockTicks& a, const AVMSecondsPerClockTicks& b)
{
    return a.seconds == b.seconds && a.clockTicks == b.clockTicks && a.flags == b.flags;
}

const AVMSecondsPerClockTicks kAVMUniversalTimeBase{1, 1000000, kAVMTimeFlagValid};
const AVMSecondsPerClockTicks kAVMInvalidTime{0, 0, 0};
const AVMSecondsPerClockTicks kAVMIndefiniteTime{0, 0, kAVMTimeFlagValid | kAVMTimeFlagIndefinite};

AVMSecondsPerClockTicks AVMTimeBaseMake(uint64_t seconds, uint64_t clockTicks)
{
    return {seconds, clockTicks, validWhenNonZero(clockTicks)};
}

AVMSecondsPerClockTicks AVMSecondsPerClockTicksMake(uint64_t seconds, uint64_t clockTicks)
{
    return {seconds, clockTicks, 0};
}

AVMSecondsPerClockTicks AVMTimeMake(uint64_t value, uint64_t timescale)
{
    return AVMTimeBaseMake(value, timescale);
}

AVMSecondsPerClockTicks AVMTimePointMake(uint64_t value, uint64_t timescale)
{
    return AVMTimeBaseMake(value, timescale);
}

AVMSecondsPerClockTicks AVMTimeMakeWithRatio(AVMRatio ratio)
{
    return AVMTimeBaseMake(ratio.numerator, ratio.denominator);
}

AVMSecondsPerClockTicks AVMTimeBaseMakeWithSecondsPerClockTicks(AVMSecondsPerClockTicks timeBase)
{
    return timeBase;
}

AVMSecondsPerClockTicks AVMTimeMakeFromSeconds(double seconds, AVMSecondsPerClockTicks timeBase)
{
    uint64_t value = 0;
    if (timeBase.seconds != 0) {
        // The quotient is cut, not rounded: 0.0299 s on {1, 100} is 2.99 ticks and gives 2.
        value = wide::toUnsigned(static_cast<double>(timeBase.clockTicks) * seconds /
                                 static_cast<double>(timeBase.seconds));
    }
    return AVMTimeBaseMake(value, timeBase.clockTicks);
}

AVMSecondsPerClockTicks AVMTimeBaseMakeFromCMTime(CMTime time)
{
    // Negative parts turn into their 64-bit two's complement pattern: a timescale of -1 becomes
    // 2^64 - 1, which AVMTimeBaseMakeCMTime cuts back to -1.
    return AVMTimeBaseMake(static_cast<uint64_t>(time.value),
                           static_cast<uint64_t>(static_cast<int64_t>(time.timescale)));
}

CMTime AVMTimeBaseMakeCMTime(AVMSecondsPerClockTicks timeBase)
{
    return CMTimeMake(static_cast<int64_t>(timeBase.seconds), static_cast<int32_t>(timeBase.clockTicks));
}

AVMSecondsPerClockTicks AVMTimeBaseMakeSmallestCommonTimeBase(AVMSecondsPerClockTicks a,
                                                              AVMSecondsPerClockTicks b)
{
    if (a.seconds == 0 && b.seconds == 0)
        return kAVMInvalidTime;
    if (a.seconds == 0)
        return AVMTimeBaseMake(b.seconds, b.clockTicks);
    if (b.seconds == 0)
        return AVMTimeBaseMake(a.seconds, a.clockTicks);

    // Each step only grows, so the first value beyond 64 bits ends the search.
    const wide::u128 s = wideLcm(a.seconds, b.seconds);
    if (s > wide::kMax64)
        return kAVMInvalidTime;
    // Both bases are restated over the same s seconds; the divisions are exact because s is a
    // multiple of each. For {1001, 30000} and {1, 600}, s is 1001, ta is 30000 and tb is 600600,
    // so t is 30030000. One common tick is then 1/30000 s, which goes 1001 times into the first
    // tick and 50 times into the second.
    const wide::u128 ta = s / a.seconds * a.clockTicks;
    const wide::u128 tb = s / b.seconds * b.clockTicks;
    if (ta > wide::kMax64 || tb > wide::kMax64)
        return kAVMInvalidTime;
    // A base with zero clockTicks makes t zero, so the result comes back without the valid flag.
    const wide::u128 t = wideLcm(ta, tb);
    if (t > wide::kMax64)
        return kAVMInvalidTime;
    return AVMTimeBaseMake(static_cast<uint64_t>(s), static_cast<uint64_t>(t));
}

bool AVMTimeBasesAreEqual(AVMSecondsPerClockTicks a, AVMSecondsPerClockTicks b)
{
    return a.seconds == b.seconds && a.clockTicks == b.clockTicks;
}

bool AVMTimeIsValid(AVMSecondsPerClockTicks time)
{
    // kAVMIndefiniteTime passes too, since it carries the valid bit despite its zero clockTicks.
    return (time.flags & kAVMTimeFlagValid) != 0;
}

bool AVMTimeIsInvalid(AVMSecondsPerClockTicks time)
{
    return !AVMTimeIsValid(time);
}

} // namespace pellix
