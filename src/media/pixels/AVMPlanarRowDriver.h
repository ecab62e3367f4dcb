// Runs a row kernel over a planar Y'CbCr picture: checks every plane once, then hands the kernel
// one destination row with its luma row and the chroma rows that belong to it.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"

#include <cstdint>

namespace pellix {

// Source geometry: pixels per chroma group (horizontal subsampling), chroma samples each group
// reads, rows sharing one chroma row, and bytes per sample (1, or 2 for 10/16-bit words).
struct AVMPlanarLayout {
    int pixelsPerGroup = 2;
    int chromaPerGroup = 1;
    int rowsPerChromaRow = 1;
    int sampleBytes = 1;
};

// Destination geometry: bytes written per group, and the natural (packed) row size for a width.
struct AVMPackedOutput {
    uint64_t bytesPerGroup = 4;
    uint64_t bytesPerPixelNumerator = 2;
    uint64_t bytesPerPixelDenominator = 1;
};

using AVMPlanarRowKernel = void (*)(uint8_t* out, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                    int64_t groups);

// Converts W / pixelsPerGroup whole groups of every row; a rest of pixels is left unwritten.
bool AVMConvertPlanarRows(AVMPixelConversionEssence* essence, const char* name, const AVMPlanarLayout& in,
                          const AVMPackedOutput& out, AVMPlanarRowKernel kernel);

} // namespace pellix
