// The OpenCL side of the GPU conversions: one program built per process on first use, and a
// synchronous run of one of its kernels over an essence. Any failure answers false so that the
// caller converts on the CPU instead.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"

namespace pellix {

enum class AVMOpenCLKernel {
    YUV444x10_1D,
    YUV444x10_2D,
    YUV422x10_2D,
    YUV422_2D,
    YUV420_2D,
    YUV411_2D,
    RGB16Planar_2D
};

class AVMOpenCLPixelProgram {
public:
    // Converts on a GPU device when preferGPU and one exists, else on a CPU device. False when no
    // device, program or kernel is available, or on any OpenCL error.
    static bool run(AVMOpenCLKernel kernel, const AVMPixelConversionEssence& essence, bool preferGPU);

    // The same with the program built from another OpenCL C source (once per source).
    static bool runFromSource(const char* source, AVMOpenCLKernel kernel,
                              const AVMPixelConversionEssence& essence, bool preferGPU);

    // Whether a device and the built program are available (builds the program on first use).
    static bool available();
};

} // namespace pellix
