#include "util/math/KRVMathUtility.h"

#include <bit>
#include <cmath>

namespace pellix {

namespace {

using u128 = unsigned __int128;

// The integer nearest to the real root, corrected so that root^power brackets n exactly.
uint64_t nearestRoot(uint64_t n, long double estimate, int power)
{
    auto raise = [power](u128 r) {
        u128 p = 1;
        for (int i = 0; i < power; ++i)
            p *= r;
        return p;
    };
    // floor of the root: step the estimate until r^power <= n < (r+1)^power.
    u128 r = static_cast<u128>(std::floor(estimate));
    while (r > 0 && raise(r) > n)
        --r;
    while (raise(r + 1) <= n)
        ++r;
    // Round: r + 1 when n lies at or past the midpoint (r + 0.5)^power, i.e. 2^power n >= (2r + 1)^power.
    const u128 twice = (static_cast<u128>(n) << power);
    return static_cast<uint64_t>(raise(2 * r + 1) <= twice ? r + 1 : r);
}

} // namespace

uint64_t KRVMathUtility::nearestInclusiveBaseTwoPowerForInteger(uint64_t n)
{
    if (n <= 1)
        return 0;
    return static_cast<uint64_t>(64 - std::countl_zero(n - 1));
}

uint64_t KRVMathUtility::nearestInclusiveBaseTwoNumberForInteger(uint64_t n)
{
    if (integerIsPowerOfTwo(n))
        return n;
    const uint64_t power = nearestInclusiveBaseTwoPowerForInteger(n);
    return power >= 64 ? 0 : uint64_t{1} << power;
}

bool KRVMathUtility::integerIsPowerOfTwo(uint64_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

bool KRVMathUtility::integerIsPerfectSquare(uint64_t n)
{
    const uint64_t r = nearestRoot(n, std::sqrt(static_cast<long double>(n)), 2);
    return static_cast<u128>(r) * r == n;
}

bool KRVMathUtility::integerIsPerfectCube(uint64_t n)
{
    if (n == 0)
        return false;
    const u128 r = cubeRootOfInteger(n);
    return r * r * r == n;
}

uint64_t KRVMathUtility::cubeRootOfInteger(uint64_t n)
{
    return nearestRoot(n, std::cbrt(static_cast<long double>(n)), 3);
}

} // namespace pellix
