/*
 * Wraps the library's options handle in a C++ object whose calls look up their entry point by
 * index through decoderEntry and pass the library's status back. CreateOptions comes first,
 * because the setters need its handle; ReleaseOptions ends the object and, through the destructor,
 * the handle. The device lists need no handle, so they can be read beforehand to pick the record
 * for useDevice.
 */
#include "readers/r3dsdk/R3DDecoderOptions.h"

#include "readers/r3dsdk/R3DApiGroups.h"

#include <memory>

namespace pellix::R3DSDK {

namespace {

// Asks for the count, then fills that many records (headers set) and appends them in order.
template <class Info, class Fn>
int deviceList(size_t index, std::vector<Info>& devices)
{
    const auto fn = decoderEntry<Fn>(index);
    if (!fn) {
        return kAcceleratedNotAvailable;
    }
    // A null buffer asks only for the number of records. No devices with status 0 leaves the
    // caller's vector as it was.
    size_t count = 0;
    if (const int status = fn(nullptr, &count); status != 0 || count == 0) {
        return status;
    }
    std::vector<Info> found(count);
    if (const int status = fn(found.data(), &count); status != 0) {
        return status;
    }
    // The second call may change count, so the smaller number is taken: with 3 records allocated,
    // an answer of 2 appends 2 and an answer of 4 appends 3.
    devices.insert(devices.end(), found.begin(), found.begin() + std::min(count, found.size()));
    return 0;
}

// The options object is made here only; its constructor is protected.
struct OwnedOptions : R3DDecoderOptions {};

} // namespace

int R3DDecoderOptions::CreateOptions(R3DDecoderOptions** options)
{
    if (!options) {
        return kAcceleratedNotAvailable;
    }
    *options = nullptr;
    const auto create = decoderEntry<DecoderCreateOptionsFn>(DecoderEntry::CreateOptions);
    if (!create) {
        return kAcceleratedNotAvailable;
    }
    auto made = std::make_unique<OwnedOptions>();
    const int status = create(&made->handle_);
    if (status != 0) {
        // Cleared so that the destructor of made does not release a handle from a failed create.
        made->handle_ = nullptr;
        return status;
    }
    *options = made.release();
    return 0;
}

void R3DDecoderOptions::ReleaseOptions(R3DDecoderOptions* options)
{
    const std::unique_ptr<R3DDecoderOptions> owned(options);
}

R3DDecoderOptions::~R3DDecoderOptions()
{
    // Looked up at this moment, so the handle is released only while the library's entry can still
    // be found.
    const auto release = decoderEntry<HandleReleaseFn>(DecoderEntry::ReleaseOptions);
    if (release && handle_) {
        release(handle_);
    }
}

// Shared path of the numeric setters; value is passed on unchecked, and a missing entry or handle
// answers kAcceleratedNotAvailable without a call.
int R3DDecoderOptions::setNumber(size_t index, size_t value)
{
    const auto fn = decoderEntry<DecoderSetNumberFn>(index);
    return fn && handle_ ? fn(handle_, value) : kAcceleratedNotAvailable;
}

int R3DDecoderOptions::setDecompressionThreadCount(size_t count)
{
    return setNumber(DecoderEntry::DecompressionThreads, count);
}

int R3DDecoderOptions::setConcurrentImageCount(size_t count)
{
    return setNumber(DecoderEntry::ConcurrentImages, count);
}

int R3DDecoderOptions::setMemoryPoolSize(size_t megabytes)
{
    return setNumber(DecoderEntry::MemoryPool, megabytes);
}

int R3DDecoderOptions::setGPUMemoryPoolSize(size_t megabytes)
{
    return setNumber(DecoderEntry::GpuMemoryPool, megabytes);
}

int R3DDecoderOptions::setGPUConcurrentFrameCount(size_t count)
{
    return setNumber(DecoderEntry::GpuConcurrentFrames, count);
}

int R3DDecoderOptions::setScratchFolder(const std::string& folder)
{
    const auto fn = decoderEntry<DecoderSetTextFn>(DecoderEntry::ScratchFolder);
    return fn && handle_ ? fn(handle_, folder.c_str()) : kAcceleratedNotAvailable;
}

int R3DDecoderOptions::useDevice(OpenCLDeviceInfo device)
{
    // device is this call's own copy, so the pointer given to the library is valid only until the
    // call returns.
    const auto fn = decoderEntry<DecoderUseOpenCLFn>(DecoderEntry::UseOpenCLDevice);
    return fn && handle_ ? fn(handle_, &device) : kAcceleratedNotAvailable;
}

int R3DDecoderOptions::useDevice(CudaDeviceInfo device)
{
    const auto fn = decoderEntry<DecoderUseCudaFn>(DecoderEntry::UseCudaDevice);
    return fn && handle_ ? fn(handle_, &device) : kAcceleratedNotAvailable;
}

int R3DDecoderOptions::GetOpenCLDeviceList(std::vector<OpenCLDeviceInfo>& devices)
{
    return deviceList<OpenCLDeviceInfo, DecoderOpenCLListFn>(DecoderEntry::OpenCLDevices, devices);
}

int R3DDecoderOptions::GetCudaDeviceList(std::vector<CudaDeviceInfo>& devices)
{
    return deviceList<CudaDeviceInfo, DecoderCudaListFn>(DecoderEntry::CudaDevices, devices);
}

} // namespace pellix::R3DSDK
