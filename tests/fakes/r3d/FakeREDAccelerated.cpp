// The fake decoder's asynchronous and card decoders (every variant but the helper) and, in the
// "gpu" variant, its CUDA and OpenCL debayers and GPU decoder. There is no card or GPU here:
// the fake pretends to have as many as FakeR3D_SetDevices says (0 at first).
#include "FakeClip.h"
#include "readers/r3dsdk/R3DAcceleratedInterface.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace pellix::R3DSDK;
using namespace fake;

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Shared by the card and GPU entries; atomic so that it can change while other threads ask for it.
std::atomic<size_t> gDevices{0};

// Which of these codes gets used depends on the variant being built, hence the attribute that
// silences the warning.
[[maybe_unused]] constexpr int kNotOpen = 11;
[[maybe_unused]] constexpr int kBadJob = 3;
[[maybe_unused]] constexpr int kOutOfRange = 2;
[[maybe_unused]] constexpr int kNoDevice = 4;

// A decoder that completes jobs on threads of its own, all joined before it closes.
struct FakeWorker {
    // Tells whether decode calls are accepted. The lock below guards the thread list only, not
    // this flag.
    bool open = false;
    std::mutex lock;
    std::vector<std::thread> threads;

    // Every call gets a thread of its own straight away, so separate jobs on one decoder may
    // overlap and finish in any order.
    template <class Work>
    void start(Work work)
    {
        const std::lock_guard<std::mutex> hold(lock);
        threads.emplace_back(std::move(work));
    }
    // Waits for all work started so far. It must not be called from a completion callback, because
    // a thread cannot join itself.
    void join()
    {
        std::vector<std::thread> running;
        {
            const std::lock_guard<std::mutex> hold(lock);
            // The list is taken out under the lock but joined without it. A callback that starts
            // another decode needs the same lock, and holding it while joining would leave both
            // sides waiting. Such a late thread lands in the emptied list and is joined next time.
            running.swap(threads);
        }
        for (auto& thread : running) {
            thread.join();
        }
    }
    // Destroying a std::thread that is still joinable ends the program, so the join has to come
    // first.
    ~FakeWorker() { join(); }
};

[[maybe_unused]] FakeWorker* workerOf(void* handle)
{
    return static_cast<FakeWorker*>(handle);
}

// Decodes one frame of a clip handle into a buffer (rows packed); the decoder's status.
[[maybe_unused]] int decodeInto(void* clipHandle, size_t frame, uint32_t mode, uint32_t pixelType,
                                void* buffer, size_t size)
{
    // A null handle stays null through the cast and is answered like a frame out of range.
    const FakeClip* clip = clipOf(clipHandle);
    if (!clip || clip->status != 0 || frame >= clip->number("frames")) {
        return kOutOfRange;
    }
    VideoDecodeJobRecord job;
    job.mode = mode;
    job.pixelType = pixelType;
    job.outputBuffer = buffer;
    job.outputBufferSize = size;
    const size_t divisor = divisorOf(mode);
    // An unknown mode gives 0 here instead of a division by zero, and fillFrame then refuses the
    // job. For a width of 64 at half size in RB6I the row is 32 * 6 = 192 bytes.
    job.bytesPerRow = divisor ? clip->number("width") / divisor * pixelBytes(pixelType) : 0;
    // Counted before the fill, so a job that fillFrame refuses still counts, while a bad clip or
    // frame number does not.
    ++gDecodeCount;
    return fillFrame(*clip, frame, job);
}

} // namespace

FAKE_EXPORT void FakeR3D_SetDevices(size_t count)
{
    gDevices = count;
}

#ifndef FAKE_HELPER
FAKE_EXPORT void* R3D_MetadataCreate();

namespace {
// The metadata slot holds the metadata set's handle or nothing.
bool metadataIsAHandle(void* metadata)
{
    // Compares against the handle that a create call returns, so the check relies on that call
    // handing out the same handle each time.
    return !metadata || metadata == R3D_MetadataCreate();
}
} // namespace

// The new decoder is closed; decode calls are answered with kNotOpen until R3D_AsyncOpen succeeds.
FAKE_EXPORT void* R3D_AsyncCreate()
{
    return new FakeWorker;
}
// The destructor joins the threads, so pending callbacks have finished by the time this returns.
FAKE_EXPORT void R3D_AsyncRelease(void* handle)
{
    delete workerOf(handle);
}
FAKE_EXPORT int R3D_AsyncOpen(void* handle, size_t threads)
{
    // Only zero or not zero matters; the number does not limit how many jobs run at once. Zero
    // also closes a decoder that was open.
    workerOf(handle)->open = threads > 0;
    return threads > 0 ? 0 : kBadJob;
}
// Accepted jobs are completed rather than cancelled, and the decoder may be opened again
// afterwards.
FAKE_EXPORT int R3D_AsyncClose(void* handle)
{
    workerOf(handle)->join();
    workerOf(handle)->open = false;
    return 0;
}
FAKE_EXPORT size_t R3D_AsyncThreadsAvailable()
{
    return 4;
}
// Errors arrive in two ways. A closed decoder, a bad record or a frame out of range is returned at
// once and no callback follows; after a return of 0 the decode's own status reaches the caller
// only through the callback.
FAKE_EXPORT int R3D_AsyncDecodeForGpuSdk(void* handle, AsyncDecompressJobRecord* job)
{
    if (!workerOf(handle)->open) {
        return kNotOpen;
    }
    if (job->version != 1 || job->size != 88 || !job->clip || !job->callback ||
        !metadataIsAHandle(job->metadata)) {
        return kBadJob;
    }
    if (job->videoFrameNo >= clipOf(job->clip)->number("frames")) {
        return kOutOfRange;
    }
    // The thread keeps the pointer, not a copy, so the record and its buffer must live until the
    // callback. Nothing of the job is read once the callback has been entered, which lets the
    // callback release it.
    workerOf(handle)->start([job] {
        const int status = decodeInto(job->clip, job->videoFrameNo, job->mode, job->pixelType,
                                      job->outputBuffer, job->outputBufferSize);
        job->callback(job, DecodeStatus(status));
    });
    return 0;
}
FAKE_EXPORT size_t R3D_AsyncGetSizeBufferNeeded(const AsyncDecompressJobRecord* job)
{
    const FakeClip* clip = clipOf(job->clip);
    const size_t divisor = divisorOf(job->mode);
    if (!clip || divisor == 0) {
        return 0;
    }
    // Each side is divided before multiplying, so the rounding matches fillFrame: a width of 65 at
    // half size counts as 32. A 64 by 32 clip in BRA8 at half size needs 32 * 16 * 4 = 2048 bytes.
    // An unknown pixel type gives 0.
    return clip->number("width") / divisor * (clip->number("height") / divisor) * pixelBytes(job->pixelType);
}

// Cards use the same worker type as the asynchronous decoder, which is why R3D_RocketClose can
// hand its work to R3D_AsyncClose.
FAKE_EXPORT void* R3D_RocketCreate()
{
    return new FakeWorker;
}
FAKE_EXPORT void R3D_RocketRelease(void* handle)
{
    delete workerOf(handle);
}
FAKE_EXPORT size_t R3D_RocketsAvailable()
{
    return gDevices;
}
FAKE_EXPORT int R3D_RocketGetInfo(size_t index, RocketInfo* info)
{
    // With an index past the pretended cards the record is left as it was.
    if (index >= gDevices) {
        return kNoDevice;
    }
    info->cardIndex = uint32_t(index);
    std::snprintf(info->serial, sizeof info->serial, "FAKE-CARD-%zu", index);
    return 0;
}
FAKE_EXPORT int R3D_RocketOpen(void* handle, size_t index, RocketInfo* info)
{
    const int status = R3D_RocketGetInfo(index, info);
    // Opening follows the lookup's result, so a failed attempt leaves the decoder closed even if
    // it was open before.
    workerOf(handle)->open = status == 0;
    return status;
}
FAKE_EXPORT int R3D_RocketClose(void* handle)
{
    return R3D_AsyncClose(handle);
}
FAKE_EXPORT bool R3D_RocketDecodeSupportedForClip(void* handle, void* clip)
{
    return workerOf(handle)->open && clipOf(clip)->status == 0;
}
FAKE_EXPORT void R3D_RocketAlignOutputWidth(size_t* width, uint32_t, bool flag)
{
    // Rounds the width up to a multiple of the step: 1921 becomes 1936 with a step of 16 and 1952
    // with 32, while 1920 stays as it is for both. The pixel type plays no part.
    const size_t step = flag ? 32 : 16;
    *width = (*width + step - 1) / step * step;
}
FAKE_EXPORT int R3D_RocketDecode(void* handle, RocketDecodeJobRecord* jobs, size_t count)
{
    if (!workerOf(handle)->open) {
        return kNotOpen;
    }
    // The whole batch is checked before anything starts, so one bad record means that no job runs
    // and no callback fires. Frame numbers are not checked here; a frame out of range is reported
    // by its own callback.
    for (size_t i = 0; i < count; ++i) {
        if (jobs[i].version != 1 || jobs[i].size != 144 || !jobs[i].clip || !jobs[i].callback ||
            !metadataIsAHandle(jobs[i].metadata)) {
            return kBadJob;
        }
    }
    // One thread works through the batch in order. The count is captured by value, so the loop's
    // final test does not touch memory that the last callback may have freed.
    workerOf(handle)->start([jobs, count] {
        // The last completion may release the whole batch: nothing of it is read afterwards.
        for (size_t i = 0; i < count; ++i) {
            RocketDecodeJobRecord& job = jobs[i];
            const int status = decodeInto(job.clip, job.videoFrameNo, job.mode, job.pixelType,
                                          job.outputBuffer, job.outputBufferSize);
            job.callback(&job, RedRocketStatus(status));
        }
    });
    return 0;
}
FAKE_EXPORT uint32_t R3D_RocketMinimumDriverVersion()
{
    return 0x01020304;
}
FAKE_EXPORT uint32_t R3D_RocketMinimumFirmwareVersion()
{
    return 0x05060708;
}
FAKE_EXPORT uint32_t R3D_RocketMinimumXDriverVersion()
{
    return 0x090A0B0C;
}
FAKE_EXPORT uint32_t R3D_RocketMinimumXFirmwareVersion()
{
    // The top bit is set, so a caller that puts this in a signed 32-bit integer would see a
    // negative number.
    return 0xFF000001;
}
#endif

#ifdef FAKE_GPU
namespace {

// Stands behind the debayer handles of both APIs; a null text is stored as an empty string.
struct FakeDebayer {
    std::string text;
};
// Serves both job types, which share the header fields read here. A bad job leaves the error value
// unwritten; without a device the error is -1 and the status kNoDevice. Success writes no picture,
// so the output buffer keeps its contents.
template <class Job>
int process(Job* job, int* error)
{
    if (!job || job->version != 1 || job->size != 72) {
        return kBadJob;
    }
    *error = gDevices > 0 ? 0 : -1;
    return gDevices > 0 ? 0 : kNoDevice;
}

// Used for the options and for the decoder made from them, so optionsOf fits either handle.
struct FakeOptions {
    bool deviceChosen = false;
    size_t threads = 0;
    std::string scratch;
};
FakeOptions* optionsOf(void* handle)
{
    return static_cast<FakeOptions*>(handle);
}

// The two device records name this field differently; these overloads let the templates below
// treat them alike, writable for filling a list and const for checking a choice.
char* nameOf(OpenCLDeviceInfo& device)
{
    return device.deviceName;
}
char* nameOf(CudaDeviceInfo& device)
{
    return device.name;
}
const char* nameOf(const OpenCLDeviceInfo& device)
{
    return device.deviceName;
}
const char* nameOf(const CudaDeviceInfo& device)
{
    return device.name;
}

// The list protocol: no array asks for the count; an array is filled up to *count records, each
// of which must come with its header set.
template <class Info>
int deviceList(Info* devices, size_t* count, uint32_t size)
{
    // With 3 devices, a null array sets the count to 3, room for 8 is cut to 3 and room for 2
    // stays 2.
    if (!devices) {
        *count = gDevices;
        return 0;
    }
    *count = std::min(*count, size_t(gDevices));
    for (size_t i = 0; i < *count; ++i) {
        // A bad header stops the filling midway: earlier records are already named and the count
        // has already been lowered.
        if (devices[i].version != 1 || devices[i].size != size) {
            return kBadJob;
        }
        std::snprintf(nameOf(devices[i]), 32, "FAKE GPU %zu", i);
    }
    return 0;
}
template <class Info>
int useDevice(void* options, const Info* device, uint32_t size)
{
    // A device is recognised by the first 8 characters of its name, which deviceList writes. A
    // refusal does not undo an earlier choice.
    if (device->version != 1 || device->size != size || std::strncmp(nameOf(*device), "FAKE GPU", 8) != 0) {
        return kNoDevice;
    }
    optionsOf(options)->deviceChosen = true;
    return 0;
}

} // namespace

// Type names are macro arguments here; they cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define FAKE_DEBAYER(P, Api, Device, Job)                                                                    \
    FAKE_EXPORT void* P##Create(Api* api, const char* text)                                                  \
    {                                                                                                        \
        return api && api->size == sizeof(Api) ? new FakeDebayer{text ? text : ""} : nullptr;                \
    }                                                                                                        \
    FAKE_EXPORT void P##Release(void* handle)                                                                \
    {                                                                                                        \
        delete static_cast<FakeDebayer*>(handle);                                                            \
    }                                                                                                        \
    FAKE_EXPORT Job* P##CreateDebayerJob(void*)                                                              \
    {                                                                                                        \
        return new Job;                                                                                      \
    }                                                                                                        \
    FAKE_EXPORT void P##ReleaseDebayerJob(void*, Job* job)                                                   \
    {                                                                                                        \
        delete job;                                                                                          \
    }                                                                                                        \
    FAKE_EXPORT int P##Process(void*, Device, void*, Job* job, int* error)                                   \
    {                                                                                                        \
        return process(job, error);                                                                          \
    }                                                                                                        \
    FAKE_EXPORT int P##ProcessAsync(void*, Device, void*, Job* job, int* error)                              \
    {                                                                                                        \
        return process(job, error);                                                                          \
    }                                                                                                        \
    FAKE_EXPORT int P##CheckCompatibility(void*, Device, void*, int* error)                                  \
    {                                                                                                        \
        Job job;                                                                                             \
        return process(&job, error);                                                                         \
    }                                                                                                        \
    FAKE_EXPORT size_t P##JobResultFrameSize(const Job* job)                                                 \
    {                                                                                                        \
        return job->outputSize;                                                                              \
    }                                                                                                        \
    FAKE_EXPORT void P##JobCompleteAsync(Job*) {}

// Each use defines a full set of entries under its prefix, such as R3D_REDCudaCreate. A CUDA
// device is an int and an OpenCL one a pointer. Create returns null unless the API table carries
// the expected size, and the asynchronous process entry does its work before returning, just like
// the plain one.
FAKE_DEBAYER(R3D_REDCuda, EXT_CUDA_API, int, DebayerCudaJob)
FAKE_DEBAYER(R3D_REDCL, EXT_OCLAPI_1_1, void*, DebayerOpenCLJob)
// NOLINTEND(bugprone-macro-parentheses)

FAKE_EXPORT int R3D_DecoderCreateOptions(void** options)
{
    *options = new FakeOptions;
    return 0;
}
FAKE_EXPORT void R3D_DecoderReleaseOptions(void* options)
{
    delete optionsOf(options);
}
// All numeric setters share one field, so the last call wins. A value of 0 is stored as well,
// although it is answered with kBadJob.
#define FAKE_DECODER_SETTER(name)                                                                            \
    FAKE_EXPORT int R3D_DecoderSet##name(void* options, size_t value)                                        \
    {                                                                                                        \
        optionsOf(options)->threads = value;                                                                 \
        return value > 0 ? 0 : kBadJob;                                                                      \
    }
FAKE_DECODER_SETTER(DecompressionThreadCount)
FAKE_DECODER_SETTER(ConcurrentImageCount)
FAKE_DECODER_SETTER(MemoryPoolSize)
FAKE_DECODER_SETTER(GPUMemoryPoolSize)
FAKE_DECODER_SETTER(GPUConcurrentFrameCount)
FAKE_EXPORT int R3D_DecoderSetScratchFolder(void* options, const char* folder)
{
    // The folder must not be null. Only an absolute path is accepted; an empty one is refused
    // because its first character is the terminator.
    optionsOf(options)->scratch = folder;
    return *folder == '/' ? 0 : kBadJob;
}
FAKE_EXPORT int R3D_DecoderUseOpenCLDevice(void* options, const OpenCLDeviceInfo* device)
{
    // The number is the size the caller must have put in the record's header; the CUDA record has
    // its own.
    return useDevice(options, device, 536);
}
FAKE_EXPORT int R3D_DecoderUseCudaDevice(void* options, const CudaDeviceInfo* device)
{
    return useDevice(options, device, 268);
}
FAKE_EXPORT int R3D_DecoderGetOpenCLDeviceList(OpenCLDeviceInfo* devices, size_t* count)
{
    return deviceList(devices, count, 536);
}
FAKE_EXPORT int R3D_DecoderGetCudaDeviceList(CudaDeviceInfo* devices, size_t* count)
{
    return deviceList(devices, count, 268);
}
// Needs a device chosen on these options first; otherwise the decoder pointer is not written. The
// decoder gets a copy, so the options may be changed or released afterwards without affecting it.
FAKE_EXPORT int R3D_DecoderCreateDecoder(void* options, void** decoder)
{
    if (!optionsOf(options)->deviceChosen) {
        return kNoDevice;
    }
    *decoder = new FakeOptions(*optionsOf(options));
    return 0;
}
FAKE_EXPORT void R3D_DecoderReleaseDecoder(void* decoder)
{
    // Decoder handles point to a FakeOptions too, so this cast deletes the right type.
    delete optionsOf(decoder);
}
FAKE_EXPORT int R3D_DecoderCreateDecodeJob(R3DDecodeJob** job)
{
    *job = new R3DDecodeJob;
    return 0;
}
FAKE_EXPORT void R3D_DecoderReleaseDecodeJob(R3DDecodeJob* job)
{
    delete job;
}
// Unlike the asynchronous decoder this one works on the caller's thread: the buffer is filled and
// the status final when it returns, and no callback is made.
FAKE_EXPORT int R3D_DecoderDecode(void* decoder, R3DDecodeJob* job)
{
    if (!decoder || job->version != 2 || job->size != 96) {
        return kBadJob;
    }
    return decodeInto(job->clip, job->videoFrameNo, job->mode, job->pixelType, job->outputBuffer,
                      job->outputBufferSize);
}
#endif
