// Runs a row kernel over a planar Y'CbCr picture: checks every plane once, then hands the kernel
// one destination row with its luma row and the chroma rows that belong to it.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"

#include <cstdint>
#include <optional>

namespace pellix {

// Source geometry: pixels per chroma group (horizontal subsampling), chroma samples each group
// reads, rows sharing one chroma row, and bytes per sample (1, or 2 for 10/16-bit words).
struct AVMPlanarLayout {
    int pixelsPerGroup = 2;
    int chromaPerGroup = 1;
    int rowsPerChromaRow = 1;
    int sampleBytes = 1;
};

// The source layouts of the planar formats.
inline constexpr AVMPlanarLayout kAVMLayout420{2, 1, 2, 1};
inline constexpr AVMPlanarLayout kAVMLayout422{2, 1, 1, 1};
inline constexpr AVMPlanarLayout kAVMLayout411{4, 1, 1, 1};
inline constexpr AVMPlanarLayout kAVMLayout420x10{2, 1, 2, 2};
inline constexpr AVMPlanarLayout kAVMLayout422x10{2, 1, 1, 2};
inline constexpr AVMPlanarLayout kAVMLayout444x10{1, 1, 1, 2};
inline constexpr AVMPlanarLayout kAVMLayout444x10Pairs{2, 2, 1, 2}; // read a pair at a time
inline constexpr AVMPlanarLayout kAVMLayoutRGB48Planar{1, 1, 1, 2}; // R, G, B planes of 16-bit words

// Destination geometry: bytes written per group, and the natural (packed) row size for a width.
struct AVMPackedOutput {
    uint64_t bytesPerGroup = 4;
    uint64_t bytesPerPixelNumerator = 2;
    uint64_t bytesPerPixelDenominator = 1;
};

using AVMPlanarRowKernel = void (*)(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                    int64_t groups);

// A checked request: plane bases, row steps, the bytes each plane spans, and the group count.
struct AVMPlanarRowsPlan {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t groups = 0;
    const uint8_t* planes[3] = {};
    uint64_t steps[3] = {};
    uint64_t spans[3] = {};
    uint8_t* out = nullptr;
    uint64_t outStep = 0;
    uint64_t outRowBytes = 0;
};

// Checks a request against its planes; nothing when it does not fit them (logged if asked).
std::optional<AVMPlanarRowsPlan> AVMPlanPlanarRows(const AVMPixelConversionEssence& essence, const char* name,
                                                   const AVMPlanarLayout& in, const AVMPackedOutput& out,
                                                   bool logFailures = true);

// Two destination rows that share one chroma row.
using AVMPlanarTwoRowKernel = void (*)(uint8_t* out0, uint8_t* out1, const uint8_t* y0, const uint8_t* y1,
                                       const uint8_t* cb, const uint8_t* cr, int64_t groups);

// Converts W / pixelsPerGroup whole groups of every row; a rest of pixels is left unwritten.
// With rows sharing chroma rows in twos and a two-row kernel, rows go through it in pairs (an odd
// last row through the one-row kernel).
bool AVMConvertPlanarRows(AVMPixelConversionEssence* essence, const char* name, const AVMPlanarLayout& in,
                          const AVMPackedOutput& out, AVMPlanarRowKernel kernel,
                          AVMPlanarTwoRowKernel twoRowKernel = nullptr);

} // namespace pellix
