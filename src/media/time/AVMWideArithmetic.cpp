/*
 * Multiplies and divides 64-bit values without wrapping, and clamps wide or floating values to 64
 * bits. mulDivFloor copies its factors into small arrays, cancels common divisors across the
 * fraction, then divides two 128-bit products. Only when a product still overflows does it turn to
 * long double.
 */
#include "media/time/AVMWideArithmetic.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace pellix::wide {

u128 gcd(u128 a, u128 b)
{
    while (b != 0) {
        const u128 r = a % b;
        a = b;
        b = r;
    }
    return a;
}

uint64_t saturate(u128 v)
{
    return v > kMax64 ? kMax64 : static_cast<uint64_t>(v);
}

namespace {

// At most this many factors a side take part, as collect ignores later ones; a longer formula
// needs a larger limit.
constexpr size_t kMaxFactors = 4;

struct Factors {
    std::array<uint64_t, kMaxFactors> v{};
    size_t count = 0;
};

Factors collect(std::initializer_list<uint64_t> list)
{
    Factors f;
    for (uint64_t x : list) {
        if (f.count < kMaxFactors)
            f.v[f.count++] = x;
    }
    return f;
}

// Product with overflow detection; false when it leaves 128 bits.
bool product(const Factors& f, u128& out)
{
    out = 1;
    for (size_t i = 0; i < f.count; ++i) {
        if (__builtin_mul_overflow(out, static_cast<u128>(f.v[i]), &out))
            return false;
    }
    return true;
}

long double productLong(const Factors& f)
{
    long double p = 1.0L;
    for (size_t i = 0; i < f.count; ++i)
        p *= static_cast<long double>(f.v[i]);
    return p;
}

} // namespace

uint64_t mulDivFloor(std::initializer_list<uint64_t> numList, std::initializer_list<uint64_t> denList)
{
    Factors nums = collect(numList);
    Factors dens = collect(denList);
    for (size_t i = 0; i < nums.count; ++i) {
        if (nums.v[i] == 0)
            return 0;
        for (size_t j = 0; j < dens.count; ++j) {
            if (dens.v[j] == 0)
                return kMax64; // callers guard; never divide by zero here
            // Dividing a pair by its gcd leaves the quotient unchanged and the products small. For
            // {1, 1001, 600} over {30000, 1}, 600 against 30000 leaves 1 and 50, and 1001 / 50
            // gives 20.
            const uint64_t g = static_cast<uint64_t>(gcd(nums.v[i], dens.v[j]));
            nums.v[i] /= g;
            dens.v[j] /= g;
        }
    }
    u128 n = 0;
    u128 d = 0;
    if (product(nums, n) && product(dens, d))
        return saturate(n / d);
    // Only reachable with factors near 2^64: an approximation in extended precision.
    return toUnsigned(productLong(nums) / productLong(dens));
}

AVMRatio fitRatio(u128 n, u128 d)
{
    if (n > kMax64 || d > kMax64) {
        const u128 g = gcd(n, d);
        if (g > 1) {
            n /= g;
            d /= g;
        }
    }
    // Both terms halve together, so the quotient changes just by the bits shifted out: 2^65 + 1
    // over 2^64 ends as 2^63 over 2^62.
    while (n > kMax64 || d > kMax64) {
        n >>= 1;
        d >>= 1;
    }
    return {static_cast<uint64_t>(n), static_cast<uint64_t>(d)};
}

uint64_t toUnsigned(long double v)
{
    // The negated test matters, because NaN fails every ordered comparison and would slip past v
    // <= 0 into the cast.
    if (!(v > 0.0L))
        return 0; // NaN, zero and negatives
    if (v >= 18446744073709551616.0L)
        return kMax64;
    return static_cast<uint64_t>(v);
}

uint64_t toUnsigned(double v)
{
    return toUnsigned(static_cast<long double>(v));
}

int64_t toSigned(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775808.0)
        return INT64_MAX;
    // This test is strict while the upper one is not, because -2^63 is a valid int64_t and 2^63 is
    // not.
    if (v < -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(v);
}

} // namespace pellix::wide
