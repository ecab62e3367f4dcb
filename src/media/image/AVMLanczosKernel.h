// The separable Lanczos (a = 3) filter: the weight of a distance, the five-tap window of an output
// position, and the two-pass resize of four-component interleaved pictures (8- or 16-bit words)
// with weight tables computed once per source and output size.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace pellix {

class AVMLanczosKernel {
public:
    static constexpr double kLanczosSize = 3.0;
    static constexpr int32_t kLanczosWindowSize = 5;
    // Weights whose magnitude is below this count as 0 (a single-precision value widened).
    static constexpr double kAVMEpsilon = double(1.25e-5f);

    struct Tap {
        uint64_t index = 0;
        double weight = 0;
    };
    // The kept taps of one output position, in source order.
    struct Window {
        std::array<Tap, kLanczosWindowSize> taps{};
        int32_t count = 0;
        double sum = 0;
    };

    static double weight(double distance);
    // Output position j samples source position j × ratio; taps outside the source are left out.
    static Window window(uint64_t position, double ratio, uint64_t sourceSize);

    // Weight tables for a source of oldCols × oldRows resized to newCols × newRows.
    AVMLanczosKernel(uint64_t oldCols, uint64_t oldRows, uint64_t newCols, uint64_t newRows);

    // Resizes one picture: rows of four components of T, strides in bytes. maximum is the
    // component maximum (255 or 65535).
    template <class T>
    void resize(const uint8_t* source, uint64_t sourceBytesPerRow, uint8_t* output,
                uint64_t outputBytesPerRow, double maximum) const;

    const std::vector<Window>& horizontalWindows() const { return columns_; }
    const std::vector<Window>& verticalWindows() const { return rows_; }

private:
    uint64_t oldRows_;
    uint64_t newCols_;
    uint64_t newRows_;
    std::vector<Window> columns_;
    std::vector<Window> rows_;
};

extern template void AVMLanczosKernel::resize<uint8_t>(const uint8_t*, uint64_t, uint8_t*, uint64_t,
                                                       double) const;
extern template void AVMLanczosKernel::resize<uint16_t>(const uint8_t*, uint64_t, uint8_t*, uint64_t,
                                                        double) const;

} // namespace pellix
