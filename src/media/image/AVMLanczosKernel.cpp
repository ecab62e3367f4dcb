/*
 * Builds, for each output column and row, a small table of source positions and weights, then
 * applies the tables in two passes: across the rows into an intermediate buffer, then down its
 * columns into the output. The constructor makes the tables through window, which weighs its taps
 * with weight. resize only reads them, so one kernel can serve many pictures of the same sizes.
 */
#include "media/image/AVMLanczosKernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pellix {
namespace {

constexpr double kPi = 3.141592653589793;
// Single-precision values widened to double; writing 0.01 or 1.0 / 6.0 in double instead could
// change the last bits of a weight.
constexpr double kSmallArgument = double(0.01f);
constexpr double kSeriesCoefficient = double(0.16666667f);

double sinc(double t)
{
    const double x = t * kPi;
    // Near zero sin(x) / x would end in 0 / 0, so the series 1 - x²/6 + x⁴/120 takes over; at t =
    // 0 it gives exactly 1.
    if (x > -kSmallArgument && x < kSmallArgument) {
        const double x2 = x * x;
        return 1.0 + x2 * (x2 / 120.0 - kSeriesCoefficient);
    }
    return std::sin(x) / x;
}

// Dividing by the sum of weights keeps flat areas flat, and an empty window gives 0. Negative
// weights can push a result outside the range, hence the clamp before the cast, which drops the
// fraction: 254.9 is stored as 254.
template <class T>
T storeComponent(double accumulated, double sum, double maximum)
{
    double value = sum != 0 ? accumulated / sum : 0.0;
    value = std::clamp(value, 0.0, maximum);
    return T(value);
}

} // namespace

double AVMLanczosKernel::weight(double distance)
{
    if (distance >= kLanczosSize) {
        return 0.0;
    }
    // Even in distance, so taps on either side weigh alike. At whole distances other than 0 the
    // sine leaves only rounding noise, which the epsilon turns into 0.
    const double w = sinc(distance) * sinc(distance / kLanczosSize);
    return std::fabs(w) < kAVMEpsilon ? 0.0 : w;
}

AVMLanczosKernel::Window AVMLanczosKernel::window(uint64_t position, double ratio, uint64_t sourceSize)
{
    Window result;
    const double centre = double(position) * ratio;
    // With ratio 2.5, position 3 has its centre at 7.5 and takes taps 5 to 9. Position 0 keeps
    // just taps 0 to 2, and sum covers the kept ones.
    const auto first = int64_t(centre) - 2;
    for (int64_t k = first; k < first + kLanczosWindowSize; ++k) {
        if (k < 0 || uint64_t(k) >= sourceSize) {
            continue;
        }
        const double w = weight(centre - double(k));
        result.taps[size_t(result.count++)] = {uint64_t(k), w};
        result.sum += w;
    }
    return result;
}

AVMLanczosKernel::AVMLanczosKernel(uint64_t oldCols, uint64_t oldRows, uint64_t newCols, uint64_t newRows)
    : oldRows_(oldRows), newCols_(newCols), newRows_(newRows)
{
    // A new size of 0 leaves its table empty and avoids the division.
    const double colRatio = newCols ? double(oldCols) / double(newCols) : 0.0;
    const double rowRatio = newRows ? double(oldRows) / double(newRows) : 0.0;
    columns_.reserve(newCols);
    for (uint64_t j = 0; j < newCols; ++j) {
        columns_.push_back(window(j, colRatio, oldCols));
    }
    rows_.reserve(newRows);
    for (uint64_t i = 0; i < newRows; ++i) {
        rows_.push_back(window(i, rowRatio, oldRows));
    }
}

template <class T>
void AVMLanczosKernel::resize(const uint8_t* source, uint64_t sourceBytesPerRow, uint8_t* output,
                              uint64_t outputBytesPerRow, double maximum) const
{
    // Horizontal pass into tightly packed rows of the output width, kept in the source's depth.
    std::vector<T> intermediate(size_t(newCols_ * oldRows_ * 4));
    for (uint64_t row = 0; row < oldRows_; ++row) {
        const auto* in = reinterpret_cast<const T*>(source + row * sourceBytesPerRow);
        T* out = intermediate.data() + row * newCols_ * 4;
        for (uint64_t j = 0; j < newCols_; ++j) {
            const Window& w = columns_[j];
            double acc[4] = {0, 0, 0, 0};
            for (int32_t t = 0; t < w.count; ++t) {
                const T* pixel = in + w.taps[size_t(t)].index * 4;
                const double weight = w.taps[size_t(t)].weight;
                for (int c = 0; c < 4; ++c) {
                    acc[c] += weight * double(pixel[c]);
                }
            }
            for (int c = 0; c < 4; ++c) {
                out[j * 4 + uint64_t(c)] = storeComponent<T>(acc[c], w.sum, maximum);
            }
        }
    }
    // Vertical pass down each column of the intermediate.
    const uint64_t stride = newCols_ * 4;
    // Tap index counts source rows, so it is scaled by the intermediate's stride, not the
    // source's.
    for (uint64_t i = 0; i < newRows_; ++i) {
        const Window& w = rows_[i];
        auto* out = reinterpret_cast<T*>(output + i * outputBytesPerRow);
        for (uint64_t j = 0; j < newCols_; ++j) {
            double acc[4] = {0, 0, 0, 0};
            for (int32_t t = 0; t < w.count; ++t) {
                const T* pixel = intermediate.data() + w.taps[size_t(t)].index * stride + j * 4;
                const double weight = w.taps[size_t(t)].weight;
                for (int c = 0; c < 4; ++c) {
                    acc[c] += weight * double(pixel[c]);
                }
            }
            for (int c = 0; c < 4; ++c) {
                out[j * 4 + uint64_t(c)] = storeComponent<T>(acc[c], w.sum, maximum);
            }
        }
    }
}

// The template body is visible here alone, so another component type needs its own line here and
// in the header.
template void AVMLanczosKernel::resize<uint8_t>(const uint8_t*, uint64_t, uint8_t*, uint64_t, double) const;
template void AVMLanczosKernel::resize<uint16_t>(const uint8_t*, uint64_t, uint8_t*, uint64_t, double) const;

} // namespace pellix
