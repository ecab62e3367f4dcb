// The records of RED's asynchronous, card, CUDA, OpenCL and GPU decoders as they cross the
// boundary to the decoder library, and the signatures of their entry points. Each record starts
// with its version and size; everything else starts zeroed unless a default is given.
#pragma once

#include "readers/r3dsdk/R3DDecoderInterface.h"

#include <cstddef>
#include <cstdint>

namespace pellix::R3DSDK {

class Clip;
class Metadata;

// Answered by every forwarder whose group is not bound: the library was not called.
inline constexpr int kAcceleratedNotAvailable = -1;

enum DecodeStatus : int { DSDecodeOK = 0 };
enum RedRocketStatus : int { RRStatusOK = 0 };

// The fields the asynchronous and card decode jobs share, in their order: the frame of a clip, the
// completion and its data, how to decode and the buffer to decode into. Each job names its own
// Callback type; ClipRef is the clip (the caller's form) or its handle (the library's copy).
#define PELLIX_R3D_FRAME_JOB_FIELDS                                                                          \
    ClipRef clip = nullptr;                                                                                  \
    size_t videoFrameNo = 0;                                                                                 \
    size_t videoTrackNo = 0;                                                                                 \
    Callback callback = nullptr;                                                                             \
    void* privateData = nullptr;                                                                             \
    uint32_t mode = 0;                                                                                       \
    uint32_t pixelType = 0;                                                                                  \
    void* outputBuffer = nullptr;                                                                            \
    size_t outputBufferSize = 0;

// The asynchronous decompression job (88 bytes). The caller's form names its clip and metadata;
// the copy handed to the library holds their handles.
template <class ClipRef, class MetadataRef>
struct AsyncDecompressJobLayout {
    using Callback = void (*)(AsyncDecompressJobLayout* job, DecodeStatus status);
    uint32_t version = 1;
    uint32_t size = 88;
    uint8_t abortDecode = 0;
    PELLIX_R3D_FRAME_JOB_FIELDS
    MetadataRef metadata = nullptr;
};
using AsyncDecompressJob = AsyncDecompressJobLayout<Clip*, Metadata*>;
using AsyncDecompressJobRecord = AsyncDecompressJobLayout<void*, void*>;
static_assert(sizeof(AsyncDecompressJob) == 88 && sizeof(AsyncDecompressJobRecord) == 88);

// One decode on RED's card (144 bytes); copies for the library hold handles, as above.
template <class ClipRef, class MetadataRef>
struct RocketDecodeJobLayout {
    using Callback = void (*)(RocketDecodeJobLayout* job, RedRocketStatus status);
    uint32_t version = 1;
    uint32_t size = 144;
    PELLIX_R3D_FRAME_JOB_FIELDS
    size_t bytesPerRow = 0;
    void* callerData = nullptr;
    uint8_t reserved[48] = {};
    MetadataRef metadata = nullptr;
};
using RocketDecodeJob = RocketDecodeJobLayout<Clip*, Metadata*>;
using RocketDecodeJobRecord = RocketDecodeJobLayout<void*, void*>;
static_assert(sizeof(RocketDecodeJob) == 144 && sizeof(RocketDecodeJobRecord) == 144);
#undef PELLIX_R3D_FRAME_JOB_FIELDS

// The library's copy of a caller's job: the shared fields, with the clip and metadata as their
// handles. The caller fills in what belongs to one kind of job.
template <class Record, class Job>
Record libraryFrameJob(const Job& job)
{
    Record record;
    record.clip = job.clip ? job.clip->handle() : nullptr;
    record.videoFrameNo = job.videoFrameNo;
    record.videoTrackNo = job.videoTrackNo;
    record.privateData = job.privateData;
    record.mode = job.mode;
    record.pixelType = job.pixelType;
    record.outputBuffer = job.outputBuffer;
    record.outputBufferSize = job.outputBufferSize;
    record.metadata = job.metadata ? job.metadata->handle() : nullptr;
    return record;
}

struct RocketVideoOutJob {
    uint32_t version = 1;
    uint32_t size = 96;
    uint8_t fields[88] = {};
};
static_assert(sizeof(RocketVideoOutJob) == 96);

// A version as four numbers, unpacked from a.b.c.d in the bytes of a 32-bit word (a highest).
struct RocketVersion {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    static RocketVersion unpacked(uint32_t packed)
    {
        return {packed >> 24 & 0xFF, packed >> 16 & 0xFF, packed >> 8 & 0xFF, packed & 0xFF};
    }
};

// A card's details (filled by RedRocket::GetRocketInfo) and the minimum versions this decoder
// library needs of its driver and firmware (filled by the constructor).
struct RocketInfo {
    RocketInfo();
    static uint32_t GetMinimumRocketDriverVersion();
    static uint32_t GetMinimumRocketFirmwareVersion();
    static uint32_t GetMinimumRocketXDriverVersion();
    static uint32_t GetMinimumRocketXFirmwareVersion();

    uint32_t version = 1;
    uint32_t size = 112;
    uint32_t cardIndex = 0;
    uint32_t busNumber = 0;
    char serial[32] = {};
    RocketVersion minimumDriver, minimumFirmware, minimumXDriver, minimumXFirmware;
};
static_assert(sizeof(RocketInfo) == 112);

enum OutputChannel : int32_t { OutputChannelNone = -1 };
enum VideoOutPixelType : uint32_t {};

struct VideoOutFormat {
    VideoOutFormat() = default;
    VideoOutFormat(OutputChannel channel, VideoOutPixelType type, int32_t width, int32_t height, int32_t rate,
                   const char* name, bool first, bool second, int32_t third, int32_t fourth);

    uint32_t version = 1;
    uint32_t size = 48;
    OutputChannel outputChannel = OutputChannelNone;
    VideoOutPixelType pixelType{};
    int32_t width = 0;
    int32_t height = 0;
    int32_t rate = 0;
    char name[8] = {};
    uint8_t flags[2] = {};
    int32_t values[2] = {};
};
static_assert(sizeof(VideoOutFormat) == 48);

// The host's CUDA functions the debayer calls (twelve slots).
struct EXT_CUDA_API {
    uint32_t version = 1;
    uint32_t size = 104;
    void* functions[12] = {};
};
static_assert(sizeof(EXT_CUDA_API) == 104);

// The host's OpenCL functions the debayer calls.
struct EXT_OCLAPI_1_1 {
    uint32_t version = 2;
    uint32_t size = 352;
    void* functions[20] = {};
    void* extension = nullptr;
    void* moreFunctions[16] = {};
    uint8_t reserved[40] = {};
    uint64_t flags = 0;
};
static_assert(sizeof(EXT_OCLAPI_1_1) == 352);

// A debayer job made by the CUDA or OpenCL debayer (72 bytes); Tag tells the two apart.
template <class Tag>
struct DebayerJobLayout {
    // The bytes of the picture the job produces (0 while the debayer group is not bound).
    static size_t ResultFrameSize(const DebayerJobLayout* job);
    // Waits for an asynchronous process of this job to finish.
    void completeAsync();

    uint32_t version = 1;
    uint32_t size = 72;
    void* rawHostMemory = nullptr;
    void* rawDeviceMemory = nullptr;
    size_t rawSize = 0;
    void* outputDeviceMemory = nullptr;
    size_t outputSize = 0;
    uint32_t mode = 0;
    uint32_t pixelType = 0;
    void* imageProcessingSettings = nullptr;
    void* privateData = nullptr;
};
struct CudaTag;
struct OpenCLTag;
using DebayerCudaJob = DebayerJobLayout<CudaTag>;
using DebayerOpenCLJob = DebayerJobLayout<OpenCLTag>;
static_assert(sizeof(DebayerCudaJob) == 72 && sizeof(DebayerOpenCLJob) == 72);

struct CudaDeviceInfo {
    uint32_t version = 1;
    uint32_t size = 268;
    int32_t device = 0;
    int32_t pciBusId = 0;
    char name[252] = {};
};
static_assert(sizeof(CudaDeviceInfo) == 268);

struct OpenCLDeviceInfo {
    uint32_t version = 1;
    uint32_t size = 536;
    uint64_t platformId = 0;
    char platformName[264] = {};
    uint64_t deviceId = 0;
    char deviceName[248] = {};
};
static_assert(sizeof(OpenCLDeviceInfo) == 536);

// One frame for the GPU decoder (96 bytes); `clip` is a Clip's handle().
struct R3DDecodeJob {
    uint32_t version = 2;
    uint32_t size = 96;
    void* clip = nullptr;
    size_t videoFrameNo = 0;
    size_t videoTrackNo = 0;
    void* outputBuffer = nullptr;
    size_t outputBufferSize = 0;
    uint32_t mode = fourCC("DFRP");
    uint32_t pixelType = fourCC("RB6I");
    void* imageProcessingSettings = nullptr;
    void* outputFrameMetadata = nullptr;
    void* privateData = nullptr;
    void* callerData = nullptr;
    uint8_t reserved[8] = {};
};
static_assert(sizeof(R3DDecodeJob) == 96);

// Asynchronous decoder entry points.
using AsyncCreateFn = void* (*)();
using HandleReleaseFn = void (*)(void* handle);
using AsyncOpenFn = int (*)(void* handle, size_t threads);
using HandleStatusFn = int (*)(void* handle);
using CountFn = size_t (*)();
using AsyncDecodeFn = int (*)(void* handle, AsyncDecompressJobRecord* job);
using AsyncBufferSizeFn = size_t (*)(const AsyncDecompressJobRecord* job);

// Card entry points.
using RocketInfoFn = int (*)(size_t index, RocketInfo* info);
using RocketOpenFn = int (*)(void* handle, size_t index, RocketInfo* info);
using RocketSupportsClipFn = bool (*)(void* handle, void* clip);
using RocketAlignFn = void (*)(size_t* width, uint32_t pixelType, bool flag);
using RocketDecodeFn = int (*)(void* handle, RocketDecodeJobRecord* jobs, size_t count);
using PackedVersionFn = uint32_t (*)();

// CUDA and OpenCL debayer entry points; Device is a CUDA device number or an OpenCL context.
template <class Device, class Api, class Job>
struct DebayerEntries {
    using Create = void* (*)(Api* api, const char* text);
    using CreateJob = Job* (*)(void* handle);
    using ReleaseJob = void (*)(void* handle, Job* job);
    using Process = int (*)(void* handle, Device device, void* queue, Job* job, int* error);
    using Check = int (*)(void* handle, Device device, void* queue, int* error);
    using ResultFrameSize = size_t (*)(const Job* job);
    using CompleteAsync = void (*)(Job* job);
};
using CudaEntries = DebayerEntries<int, EXT_CUDA_API, DebayerCudaJob>;
using OpenCLEntries = DebayerEntries<void*, EXT_OCLAPI_1_1, DebayerOpenCLJob>;

// GPU decoder entry points.
using DecoderCreateOptionsFn = int (*)(void** options);
using DecoderSetNumberFn = int (*)(void* options, size_t value);
using DecoderSetTextFn = int (*)(void* options, const char* text);
using DecoderUseOpenCLFn = int (*)(void* options, const OpenCLDeviceInfo* device);
using DecoderUseCudaFn = int (*)(void* options, const CudaDeviceInfo* device);
using DecoderOpenCLListFn = int (*)(OpenCLDeviceInfo* devices, size_t* count);
using DecoderCudaListFn = int (*)(CudaDeviceInfo* devices, size_t* count);
using DecoderCreateFn = int (*)(void* options, void** decoder);
using DecoderCreateJobFn = int (*)(R3DDecodeJob** job);
using DecoderReleaseJobFn = void (*)(R3DDecodeJob* job);
using DecoderDecodeFn = int (*)(void* decoder, R3DDecodeJob* job);

} // namespace pellix::R3DSDK
