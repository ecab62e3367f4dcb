// The settings of RED's GPU decoder: threads, memory pools, scratch folder and the CUDA or OpenCL
// device it decodes on. Made and released only through CreateOptions / ReleaseOptions; every
// setter forwards to the GPU-decoder group with the options' handle.
#pragma once

#include "readers/r3dsdk/R3DAcceleratedInterface.h"

#include <string>
#include <vector>

namespace pellix::R3DSDK {

class R3DDecoderOptions {
public:
    // Null in `options` (and the library's status, or kAcceleratedNotAvailable) on failure.
    static int CreateOptions(R3DDecoderOptions** options);
    static void ReleaseOptions(R3DDecoderOptions* options);

    int setDecompressionThreadCount(size_t count);
    int setConcurrentImageCount(size_t count);
    int setMemoryPoolSize(size_t megabytes);
    int setGPUMemoryPoolSize(size_t megabytes);
    int setGPUConcurrentFrameCount(size_t count);
    int setScratchFolder(const std::string& folder);
    int useDevice(OpenCLDeviceInfo device);
    int useDevice(CudaDeviceInfo device);

    // Appends the devices the library finds, in its order.
    static int GetOpenCLDeviceList(std::vector<OpenCLDeviceInfo>& devices);
    static int GetCudaDeviceList(std::vector<CudaDeviceInfo>& devices);

    void* handle() const { return handle_; }

    virtual ~R3DDecoderOptions();

protected:
    R3DDecoderOptions() = default;

private:
    int setNumber(size_t index, size_t value);

    void* handle_ = nullptr;
};

} // namespace pellix::R3DSDK
