// The median of the first readings of a small fixed ring of timing readings. Sorted by hand
// (insertion), which also keeps g++ 12's array-bounds analysis of std::sort's unrolled insertion
// step from failing an optimised sanitizer build.
#pragma once

#include <array>
#include <cstddef>

namespace pellix {

template <size_t N>
double medianOfReadings(const std::array<double, N>& readings, size_t count)
{
    const size_t held = count < N ? count : N;
    if (held == 0) {
        return 0.0;
    }
    std::array<double, N> sorted = readings;
    for (size_t i = 1; i < held; ++i) {
        const double value = sorted[i];
        size_t j = i;
        for (; j > 0 && sorted[j - 1] > value; --j) {
            sorted[j] = sorted[j - 1];
        }
        sorted[j] = value;
    }
    return sorted[held / 2];
}

} // namespace pellix
