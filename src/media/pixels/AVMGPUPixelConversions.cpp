// The GPU members: each runs its kernel on an OpenCL device and, when no device can run it (no
// platform, no device, a build or launch error, a picture that does not fit), its CPU twin.
#include "base/Log.h"
#include "media/pixels/AVMOpenCLPixelProgram.h"
#include "media/pixels/AVMPixelConversions.h"

namespace pellix {
namespace {

// A true from the device means the destination is already filled; on false the twin converts the
// whole picture from the same essence and its answer becomes the caller's. The kernel and the twin
// passed in must therefore agree on source layout and output.
bool onDeviceOrTwin(AVMPixelConversionEssence* e, int32_t flag, AVMOpenCLKernel kernel,
                    AVMPixelConversionMethod twin)
{
    // The null test comes first because run takes a reference. A flag of 0 does not skip this
    // attempt: run then leaves out the GPU but may still use an OpenCL CPU device where the
    // environment allows one.
    if (e != nullptr && AVMOpenCLPixelProgram::run(kernel, *e, flag != 0)) {
        return true;
    }
    // A null essence also ends here, so the twin answers for it.
    return twin(e, flag, nullptr);
}

} // namespace

bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_1D_GPU(AVMPixelConversionEssence* e, int32_t f,
                                                           const void*)
{
    // The 1D and 2D members differ only in the kernel they launch, one work item per row against a
    // two-dimensional grid, and share this twin.
    return onDeviceOrTwin(e, f, AVMOpenCLKernel::YUV444x10_1D,
                          YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved);
}

bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* e, int32_t f,
                                                           const void*)
{
    return onDeviceOrTwin(e, f, AVMOpenCLKernel::YUV444x10_2D,
                          YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved);
}

bool YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* e, int32_t f,
                                                           const void*)
{
    return onDeviceOrTwin(e, f, AVMOpenCLKernel::YUV422x10_2D,
                          YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved);
}

bool YUV422_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* e, int32_t f,
                                                          const void*)
{
    return onDeviceOrTwin(e, f, AVMOpenCLKernel::YUV422_2D, YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved);
}

bool YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* e, int32_t f, const void*)
{
    return onDeviceOrTwin(e, f, AVMOpenCLKernel::YUV420_2D, YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved);
}

bool YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* e, int32_t f,
                                                          const void*)
{
    return onDeviceOrTwin(e, f, AVMOpenCLKernel::YUV411_2D, YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved);
}

bool RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* e, int32_t f, const void*)
{
    // Three planes of 16 bits make the 48 bits in the twin's name. The kernel takes only rows of
    // exactly 2 * width bytes, so padded planes go to the twin.
    return onDeviceOrTwin(e, f, AVMOpenCLKernel::RGB16Planar_2D, RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved);
}

bool YUV420_8Bit_Planar_To_YUV422_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence*, int32_t, const void*)
{
    logLine("pixel conversion YUV420_8Bit_Planar_To_YUV422_8Bit_Interleaved_2D_GPU: not available");
    return false;
}

} // namespace pellix
