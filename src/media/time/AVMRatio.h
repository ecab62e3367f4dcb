// A ratio of two unsigned 64-bit integers (ticks per frame), with the greatest common divisor
// and least common multiple the time arithmetic is built on.
#pragma once

#include <cstdint>

namespace pellix {

struct AVMRatio {
    uint64_t numerator = 0;
    uint64_t denominator = 0;
};

bool operator==(const AVMRatio& a, const AVMRatio& b);

// Euclid: gcd(x, 0) = x, gcd(0, 0) = 0.
uint64_t gcd_AVMTiming(uint64_t a, uint64_t b);
uint64_t AVMGreatestCommonDivisor(uint64_t a, uint64_t b);

// lcm(0, b) = lcm(a, 0) = 0. Formed as a ÷ gcd × b, so it is exact whenever the result fits
// 64 bits; a multiple beyond 2^64 - 1 wraps.
uint64_t lcm_AVMTiming(uint64_t a, uint64_t b);
uint64_t AVMLeastCommonMultiple(uint64_t a, uint64_t b);

AVMRatio AVMTimeRatioMake(uint64_t numerator, uint64_t denominator);
AVMRatio AVMRationalMake(uint64_t numerator, uint64_t denominator);
// Both divided by their gcd; {0, 0} stays {0, 0}.
AVMRatio AVMRationalMakeSimplified(uint64_t numerator, uint64_t denominator);
AVMRatio AVMTimeRatioMakeWithReduction(uint64_t numerator, uint64_t denominator, bool reduce);
// numerator ÷ denominator as a double; a zero denominator gives 0.0.
double AVMTimeRatioDivideOutRatio(AVMRatio ratio);

} // namespace pellix
