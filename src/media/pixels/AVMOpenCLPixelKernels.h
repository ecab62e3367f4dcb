// The OpenCL C source of the GPU conversion kernels (resources/OpenCL/AVMOpenCLPixelConversions.cl),
// compiled by the OpenCL runtime on first use.
#pragma once

namespace pellix {

extern const char* const kAVMOpenCLPixelConversionsSource;

} // namespace pellix
