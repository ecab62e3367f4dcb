/*
 * Turns a conversion request into a row plan and a list of integer kernel arguments, picks a
 * device, and launches the kernel under that device's lock, waiting until the result is in the
 * caller's rows. Devices with their built programs are cached per device type and source text, so
 * the first request pays for the build. The kernel enum, the spec table and a device's kernel
 * array share one index. The request is checked before a device is looked up, and a step that
 * cannot go on answers false.
 */
#include "media/pixels/AVMOpenCLPixelProgram.h"

#include "base/Log.h"
#include "media/pixels/AVMOpenCLPixelKernels.h"
#include "media/pixels/AVMPlanarRowDriver.h"

// Has to stand before the CL header, which reads it to choose the API level it declares: 120 is
// OpenCL 1.2, where clCreateCommandQueue is not yet deprecated.
#define CL_TARGET_OPENCL_VERSION 120
#include <cstdlib>
#include <CL/cl.h>

#include <array>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pellix {
namespace {

// OpenCL handles are pointers to opaque structs, so unique_ptr can own them through these
// deleters. It skips the deleter for null, so an early return releases just what was created.
struct MemRelease {
    void operator()(cl_mem m) const { clReleaseMemObject(m); }
};
struct KernelRelease {
    void operator()(cl_kernel k) const { clReleaseKernel(k); }
};
struct ProgramRelease {
    void operator()(cl_program p) const { clReleaseProgram(p); }
};
struct QueueRelease {
    void operator()(cl_command_queue q) const { clReleaseCommandQueue(q); }
};
struct ContextRelease {
    void operator()(cl_context c) const { clReleaseContext(c); }
};
using Mem = std::unique_ptr<std::remove_pointer_t<cl_mem>, MemRelease>;
using Kernel = std::unique_ptr<std::remove_pointer_t<cl_kernel>, KernelRelease>;
using Program = std::unique_ptr<std::remove_pointer_t<cl_program>, ProgramRelease>;
using Queue = std::unique_ptr<std::remove_pointer_t<cl_command_queue>, QueueRelease>;
using Context = std::unique_ptr<std::remove_pointer_t<cl_context>, ContextRelease>;

// What the host fixes about each kernel: its name, the source geometry (shared with the CPU
// twin), and whether it runs one work item per row.
struct KernelSpec {
    const char* name;
    AVMPlanarLayout layout;
    AVMPackedOutput output;
    bool perRow;
};

constexpr size_t kKernelCount = 7;
// Indexed by the numeric value of AVMOpenCLKernel, so the rows keep the order of the enum:
// YUV420_2D is 4 and has to find the fifth row.
constexpr std::array<KernelSpec, kKernelCount> kKernels = {{
        {"YUV444_10Bit_Planar_To_ARGB_8Bit_Interleaved_CL_1D", kAVMLayout444x10, {4, 4, 1}, true},
        {"YUV444_10Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D", kAVMLayout444x10, {4, 4, 1}, false},
        {"YUV422_10Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D", kAVMLayout422x10, {8, 4, 1}, false},
        {"YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D", kAVMLayout422, {8, 4, 1}, false},
        {"YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D", kAVMLayout420, {8, 4, 1}, false},
        {"YUV411_8Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D", kAVMLayout411, {16, 4, 1}, false},
        {"RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_CL_2D", kAVMLayoutRGB48Planar, {4, 4, 1}, false},
}};

void reportOnce(std::atomic<bool>& said, const std::string& line)
{
    if (!said.exchange(true)) {
        logLine(line);
    }
}

// Shared by every device and kernel: after the first failed call, later ones are silent even when
// a different OpenCL call or error code is involved.
std::atomic<bool> gRunErrorReported{false};

// One device with the program built for it; every kernel run holds the device's lock.
class Device {
public:
    // The device of that type with the program built from source, made on first use; nullptr
    // when there is none or the program does not build.
    static Device* forType(cl_device_type type, const char* source)
    {
        // Kept for the life of the process and never released: releasing the context at exit makes
        // the OpenCL runtime unload its kernel libraries while other exit handlers may still run.
        // The table too is never destroyed, so the devices stay reachable until the end.
        static std::mutex mutex;
        static auto* devices = new std::map<std::pair<cl_device_type, std::string>, Device*>();
        // Held while a program builds as well, so threads arriving together wait for one build
        // instead of each starting their own.
        std::lock_guard lock(mutex);
        const auto key = std::make_pair(type, std::string(source));
        const auto found = devices->find(key);
        if (found != devices->end())
            return found->second;
        // A null result is stored too, so a device type that failed is not probed or built again
        // for that source in this process.
        return (*devices)[key] = make(type, source).release();
    }

    bool run(size_t index, const AVMPlanarRowsPlan& plan, const std::vector<cl_int>& scalars,
             const std::array<size_t, 2>& global, cl_uint dimensions)
    {
        // Arguments stay set on the kernel object until they are replaced, so two threads sharing
        // it would mix their buffers without this lock.
        std::lock_guard lock(mutex_);
        cl_int err = CL_SUCCESS;
        std::array<Mem, 3> planes;
        for (size_t p = 0; p < 3; ++p) {
            // The copy flag makes the runtime take the plane's bytes during this call. The
            // const_cast only satisfies the void pointer parameter; the kernel gets the buffer
            // read-only.
            planes[p].reset(clCreateBuffer(context_.get(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                           plan.spans[p], const_cast<uint8_t*>(plan.planes[p]), &err));
            if (err != CL_SUCCESS) {
                return failed("clCreateBuffer", err);
            }
        }
        const size_t outBytes = plan.width * plan.height * 4;
        Mem out(clCreateBuffer(context_.get(), CL_MEM_WRITE_ONLY, outBytes, nullptr, &err));
        if (err != CL_SUCCESS) {
            return failed("clCreateBuffer", err);
        }
        cl_kernel kernel = kernels_[index].get();
        cl_uint arg = 0;
        for (const Mem& m : planes) {
            cl_mem handle = m.get();
            // The order has to match the kernel's parameters: three planes, the output, then the
            // scalars. CL_SUCCESS is 0, so OR-ing keeps a failure visible, though several
            // different codes would be logged as one combined number.
            err |= clSetKernelArg(kernel, arg++, sizeof(cl_mem), &handle);
        }
        cl_mem outHandle = out.get();
        err |= clSetKernelArg(kernel, arg++, sizeof(cl_mem), &outHandle);
        for (cl_int v : scalars) {
            err |= clSetKernelArg(kernel, arg++, sizeof(cl_int), &v);
        }
        if (err != CL_SUCCESS) {
            return failed("clSetKernelArg", err);
        }
        // The null local size leaves the work-group size to the runtime. This call only queues the
        // work; the queue is created without out-of-order execution, so the read below runs after
        // the kernel.
        err = clEnqueueNDRangeKernel(queue_.get(), kernel, dimensions, nullptr, global.data(), nullptr, 0,
                                     nullptr, nullptr);
        if (err != CL_SUCCESS) {
            return failed("clEnqueueNDRangeKernel", err);
        }
        // Only the bytes the CPU twin writes are copied, each row to its destination row.
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {plan.outRowBytes, plan.height, 1};
        // Blocking, so the pixels have arrived before the buffers are released and the lock is
        // dropped. Source rows are width * 4 bytes apart, destination rows outStep apart, and the
        // zero slice pitches are worked out by the runtime.
        err = clEnqueueReadBufferRect(queue_.get(), out.get(), CL_TRUE, origin, origin, region,
                                      plan.width * 4, 0, plan.outStep, 0, plan.out, 0, nullptr, nullptr);
        if (err != CL_SUCCESS) {
            return failed("clEnqueueReadBufferRect", err);
        }
        return true;
    }

private:
    static bool failed(const char* call, cl_int err)
    {
        reportOnce(gRunErrorReported,
                   fmt::format("OpenCL pixel conversion: {} failed ({}); converting on the CPU", call, err));
        return false;
    }

    // Tries each platform in turn with the first device of the type it offers, and keeps the first
    // one whose program builds and holds every kernel.
    static std::unique_ptr<Device> make(cl_device_type type, const char* source)
    {
        cl_uint platformCount = 0;
        if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0) {
            return nullptr;
        }
        std::vector<cl_platform_id> platforms(platformCount);
        if (clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) {
            return nullptr;
        }
        for (cl_platform_id platform : platforms) {
            cl_device_id device = nullptr;
            if (clGetDeviceIDs(platform, type, 1, &device, nullptr) == CL_SUCCESS && device != nullptr) {
                auto d = std::unique_ptr<Device>(new Device());
                if (d->build(device, source)) {
                    return d;
                }
            }
        }
        return nullptr;
    }

    bool build(cl_device_id device, const char* source)
    {
        cl_int err = CL_SUCCESS;
        context_.reset(clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err));
        if (err != CL_SUCCESS) {
            return false;
        }
        queue_.reset(clCreateCommandQueue(context_.get(), device, 0, &err));
        if (err != CL_SUCCESS) {
            return false;
        }
        program_.reset(clCreateProgramWithSource(context_.get(), 1, &source, nullptr, &err));
        if (err != CL_SUCCESS) {
            return false;
        }
        if (clBuildProgram(program_.get(), 1, &device, "", nullptr, nullptr) != CL_SUCCESS) {
            size_t size = 0;
            clGetProgramBuildInfo(program_.get(), device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
            std::string buildLog(size, '\0');
            clGetProgramBuildInfo(program_.get(), device, CL_PROGRAM_BUILD_LOG, size, buildLog.data(),
                                  nullptr);
            logf("OpenCL pixel conversion program does not build: {}", buildLog);
            return false;
        }
        // All seven kernels are created up front and one missing name rejects the device, so a
        // source given to runFromSource must define all of them even to run one.
        for (size_t i = 0; i < kKernelCount; ++i) {
            kernels_[i].reset(clCreateKernel(program_.get(), kKernels[i].name, &err));
            if (err != CL_SUCCESS) {
                logf("OpenCL pixel conversion kernel {} missing ({})", kKernels[i].name, err);
                return false;
            }
        }
        return true;
    }

    Device() = default;

    std::mutex mutex_;
    Context context_;
    Queue queue_;
    Program program_;
    std::array<Kernel, kKernelCount> kernels_;
};

bool openCLCPUDeviceAllowed()
{
    const char* value = std::getenv("PELLIX_OPENCL_CPU_DEVICE");
    return value != nullptr && std::string_view(value) == "1";
}

Device* deviceFor(bool preferGPU, const char* source)
{
    static std::atomic<bool> noDeviceReported{false};
    Device* device = preferGPU ? Device::forType(CL_DEVICE_TYPE_GPU, source) : nullptr;
    // An OpenCL CPU device is far slower than the SSE2 members on the same cores, so it only
    // stands in for a GPU where that is asked for (the tests and CI, which have no GPU).
    if (device == nullptr && openCLCPUDeviceAllowed()) {
        device = Device::forType(CL_DEVICE_TYPE_CPU, source);
    }
    if (device == nullptr) {
        reportOnce(noDeviceReported, "OpenCL pixel conversion: no usable device; converting on the CPU");
    }
    return device;
}

// The scalars after W: the padding at the end of each source row as the kernel counts rows
// (luma first, chroma second). Empty when the kernel cannot express the request's line sizes.
std::optional<std::vector<cl_int>> scalarsFor(AVMOpenCLKernel kernel, const AVMPlanarRowsPlan& plan)
{
    // Signed 64-bit values let a padding come out negative instead of wrapping when a line size is
    // below the row's natural length.
    const int64_t w = int64_t(plan.width);
    const int64_t l0 = int64_t(plan.steps[0]), l1 = int64_t(plan.steps[1]), l2 = int64_t(plan.steps[2]);
    std::vector<int64_t> values = {w};
    switch (kernel) {
    case AVMOpenCLKernel::YUV444x10_1D:
    case AVMOpenCLKernel::YUV444x10_2D:
        // This kernel takes one padding for all three planes, so differing line sizes cannot be
        // passed to it.
        if (l1 != l0 || l2 != l0) {
            return std::nullopt;
        }
        values.push_back(l0 - 2 * w);
        break;
    case AVMOpenCLKernel::YUV422x10_2D:
        if (l2 != l1) {
            return std::nullopt;
        }
        // Half as many chroma samples at 2 bytes each make w bytes per row, so a width of 1920
        // with line sizes 3968 and 1984 gives 128 and 64.
        values.insert(values.end(), {l0 - 2 * w, l1 - w});
        break;
    case AVMOpenCLKernel::YUV422_2D:
    case AVMOpenCLKernel::YUV420_2D:
        if (l2 != l1) {
            return std::nullopt;
        }
        // Chroma rows of 8-bit samples hold w / 2 bytes: a width of 720 with line sizes 736 and
        // 368 gives 16 and 8.
        values.insert(values.end(), {l0 - w, l1 - w / 2});
        break;
    case AVMOpenCLKernel::YUV411_2D:
        if (l2 != l1) {
            return std::nullopt;
        }
        // Chroma is a quarter as wide: a width of 720 with line sizes 736 and 192 gives 16 and 12.
        values.insert(values.end(), {l0 - w, l1 - w / 4});
        break;
    case AVMOpenCLKernel::RGB16Planar_2D:
        // There is no padding argument here, so rows must be packed and W is the only scalar.
        if (l0 != 2 * w || l1 != 2 * w || l2 != 2 * w) {
            return std::nullopt;
        }
        break;
    }
    std::vector<cl_int> scalars;
    for (int64_t v : values) {
        if (v < INT32_MIN || v > INT32_MAX) {
            return std::nullopt;
        }
        scalars.push_back(cl_int(v));
    }
    return scalars;
}

} // namespace

bool AVMOpenCLPixelProgram::run(AVMOpenCLKernel kernel, const AVMPixelConversionEssence& essence,
                                bool preferGPU)
{
    return runFromSource(kAVMOpenCLPixelConversionsSource, kernel, essence, preferGPU);
}

bool AVMOpenCLPixelProgram::runFromSource(const char* source, AVMOpenCLKernel kernel,
                                          const AVMPixelConversionEssence& essence, bool preferGPU)
{
    const size_t index = size_t(kernel);
    const KernelSpec& entry = kKernels[index];
    const auto plan = AVMPlanPlanarRows(essence, entry.name, entry.layout, entry.output, false);
    // An OpenCL 1.2 launch with a zero global size is an error, so an empty picture stops here and
    // is left to the caller.
    if (!plan || plan->groups == 0 || plan->height == 0) {
        return false;
    }
    // Checked before the device lookup, so a request the kernel cannot express never triggers a
    // build.
    const auto scalars = scalarsFor(kernel, *plan);
    if (!scalars) {
        return false;
    }
    Device* device = deviceFor(preferGPU, source);
    if (device == nullptr) {
        return false;
    }
    // A per-row kernel walks the height alone and the trailing 1 goes unused. The others get one
    // work item per group and row, so 240 groups and 1080 rows make 259200 items.
    const std::array<size_t, 2> global =
            entry.perRow ? std::array<size_t, 2>{size_t(plan->height), 1}
                         : std::array<size_t, 2>{size_t(plan->groups), size_t(plan->height)};
    return device->run(index, *plan, *scalars, global, entry.perRow ? 1 : 2);
}

bool AVMOpenCLPixelProgram::available()
{
    return deviceFor(false, kAVMOpenCLPixelConversionsSource) != nullptr;
}

} // namespace pellix
