/*
 * Integer ratios and the Euclidean gcd and lcm beneath them. Ratios are either kept as given or
 * divided through by their gcd. Equality is field by field, so 1/2 and 2/4 differ unless both were
 * reduced first.
 */
#include "media/time/AVMRatio.h"

#include <utility>

namespace pellix {

bool operator==(const AVMRatio& a, const AVMRatio& b)
{
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

uint64_t gcd_AVMTiming(uint64_t a, uint64_t b)
{
    if (a < b)
        std::swap(a, b);
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

uint64_t AVMGreatestCommonDivisor(uint64_t a, uint64_t b)
{
    return gcd_AVMTiming(a, b);
}

uint64_t lcm_AVMTiming(uint64_t a, uint64_t b)
{
    // Leaving early on a zero also keeps the division below from meeting gcd(0, 0) = 0.
    if (a == 0 || b == 0)
        return 0;
    if (a == b)
        return a;
    return a / gcd_AVMTiming(a, b) * b;
}

uint64_t AVMLeastCommonMultiple(uint64_t a, uint64_t b)
{
    return lcm_AVMTiming(a, b);
}

AVMRatio AVMTimeRatioMake(uint64_t numerator, uint64_t denominator)
{
    return {numerator, denominator};
}

AVMRatio AVMRationalMake(uint64_t numerator, uint64_t denominator)
{
    return {numerator, denominator};
}

AVMRatio AVMRationalMakeSimplified(uint64_t numerator, uint64_t denominator)
{
    const uint64_t g = gcd_AVMTiming(numerator, denominator);
    // The gcd is zero only when both terms are, so a single zero still reduces: 5/0 becomes 1/0
    // and 0/5 becomes 0/1.
    if (g == 0)
        return {0, 0};
    return {numerator / g, denominator / g};
}

AVMRatio AVMTimeRatioMakeWithReduction(uint64_t numerator, uint64_t denominator, bool reduce)
{
    return reduce ? AVMRationalMakeSimplified(numerator, denominator) : AVMRatio{numerator, denominator};
}

double AVMTimeRatioDivideOutRatio(AVMRatio ratio)
{
    if (ratio.denominator == 0)
        return 0.0;
    return static_cast<double>(ratio.numerator) / static_cast<double>(ratio.denominator);
}

} // namespace pellix
