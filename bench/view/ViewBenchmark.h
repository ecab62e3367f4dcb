// What the view benchmarks share: the screen they run the players on, the view size that gives,
// and small measures of the figures they print.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pellix::bench {

// The player's window fitted to a 1600x900 screen has a 1600x794 view.
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
constexpr int kViewWidth = 1600;
constexpr int kViewHeight = 794;

// Median and maximum of the figures from `first` on, `count` of them (fewer when they run out),
// as the counters <name>_median and <name>_max.
inline void addMedianAndMaximum(benchmark::State& state, const std::string& name,
                                const std::vector<double>& figures, size_t first, size_t count)
{
    if (first >= figures.size()) {
        return;
    }
    std::vector<double> part(figures.begin() + long(first),
                             figures.begin() + long(std::min(figures.size(), first + count)));
    std::sort(part.begin(), part.end());
    state.counters[name + "_median"] = part[part.size() / 2];
    state.counters[name + "_max"] = part.back();
}

} // namespace pellix::bench
