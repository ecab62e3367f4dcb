// 128-bit helpers of the time arithmetic: exact floor(product ÷ product) and ratio fitting,
// so tick × rate products neither wrap nor divide by zero; saturating double conversions.
#pragma once

#include "media/time/AVMRatio.h"

#include <cstdint>
#include <initializer_list>

namespace pellix::wide {

using u128 = unsigned __int128;

inline constexpr uint64_t kMax64 = UINT64_MAX;

u128 gcd(u128 a, u128 b);
uint64_t saturate(u128 v);

// floor(product of nums ÷ product of dens). Every den must be non-zero. Exact whenever the
// reduced numerator product fits 128 bits; results beyond 2^64 - 1 saturate.
uint64_t mulDivFloor(std::initializer_list<uint64_t> nums, std::initializer_list<uint64_t> dens);

// n/d as a 64-bit ratio: unchanged when both fit, else reduced by their gcd, else both shifted
// down together (an approximation of the same value).
AVMRatio fitRatio(u128 n, u128 d);

// Truncation toward zero with NaN and negatives giving 0 and large values saturating.
uint64_t toUnsigned(double v);
uint64_t toUnsigned(long double v);
// Truncation toward zero, saturated to the signed 64-bit range; NaN gives 0.
int64_t toSigned(double v);

} // namespace pellix::wide
