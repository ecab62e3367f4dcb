// The binary interface between the R3D SDK layer and RED's decoder library: the objects the SDK
// hands the library (key-value store, string transfer, import list), the records that cross the
// boundary, and the names and signatures of every entry point the SDK looks up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellix::R3DSDK {

// The signatures below use these types only through pointers, so forward declarations are enough
// and this header does not have to include their definitions.
class ImageProcessingSettings;
class HdrProcessingSettings;
struct Marker;

// A bare file name without a directory, so the code that loads the library decides where it is
// looked for.
inline constexpr char kDecoderLibraryName[] = "REDR3D.so";
inline constexpr uint32_t kDecoderLibraryId = 0x52334410;

// Reaches the library as the store argument of LibInitializeFn. Calls on it go through the vtable,
// so the order and signatures of its virtual functions are part of the binary interface: inserting
// or swapping one would send a call from an already built library to a different function.
class IKeyValueStore {
public:
    // Only an address is passed, with no size and no way to release it. The store therefore cannot
    // copy the object behind it, and that object has to live for as long as anyone may fetch the
    // pointer and use it.
    virtual void AddPointer(uint64_t key, const void* value) = 0;
    virtual void AddUint64(uint64_t key, uint64_t value) = 0;
    // GetPointer and GetUint64 have no separate way to report a missing key, so this is what tells
    // a stored null or zero from an entry that was not added.
    virtual bool Exists(uint64_t key) const = 0;
    virtual const void* GetPointer(uint64_t key) const = 0;
    virtual uint64_t GetUint64(uint64_t key) const = 0;
    virtual void Dump() const = 0;
    // Declared last, so AddPointer has the first vtable slot. The Itanium C++ ABI used on Linux
    // gives a virtual destructor two slots, so moving it to the top would shift the six functions
    // above by two.
    virtual ~IKeyValueStore() = default;
};

// Brings text out of the library: the metadata string look-ups return void and take one of these
// as their out argument. Because only C strings pass through it, the two sides need not share a
// std::string layout or an allocator. As with the key-value store, the order of the virtual
// functions is fixed by the binary interface.
class IStringTransfer {
public:
    virtual ~IStringTransfer() = default;
    // No length comes with the text, so it ends at its first zero byte. The signature does not say
    // how long the pointer stays valid, so an implementation that must keep the text past this
    // call has to copy it.
    virtual void Store(const char* text) = 0;
    // Gives a bare pointer rather than an owned string, so read or copy the text while the
    // transfer object still exists.
    virtual const char* Retrieve() const = 0;
};

// The list passed to ImportsFn: entries go in through AddLibrary and are read back by index, from
// 0 up to LibraryCount() - 1. Its virtual functions are called across the boundary too, so their
// order must stay as it is.
class ILibraryImport {
public:
    // Declared first here, unlike in IKeyValueStore, so under the Itanium C++ ABI it takes the
    // first two vtable slots and AddLibrary the third. Do not align the interfaces with one
    // another, since that would move the slots.
    virtual ~ILibraryImport() = default;
    // One call describes one library; its three values are read back separately through
    // LibraryFilename, LibraryId and LibraryOptions with the same index.
    virtual void AddLibrary(const char* fileName, uint32_t id, uint32_t options) = 0;
    virtual void Reset() = 0;
    virtual size_t LibraryCount() const = 0;
    // With three libraries in the list the valid indexes are 0, 1 and 2. The id and options
    // getters return plain numbers with no reserved error value, so check an index against
    // LibraryCount() before using it.
    virtual const char* LibraryFilename(size_t index) const = 0;
    virtual uint32_t LibraryId(size_t index) const = 0;
    virtual uint32_t LibraryOptions(size_t index) const = 0;
};

// Four-character codes as the decoder reads them.
constexpr uint32_t fourCC(const char (&code)[5])
{
    // The first character lands in the highest byte: "DFRP" is 44 46 52 50 in hexadecimal and
    // gives 0x44465250. Each character goes through uint8_t first, because a plain char may be
    // signed and a value above 0x7F would otherwise spread ones over the higher bytes. The
    // parameter type char[5] means four characters and the terminator, so a literal of another
    // length does not compile.
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// The 64-byte video decode job. The caller's form (VideoDecodeJob) names its metadata set; the
// form the library receives holds the set's handle in that slot.
template <class MetadataRef>
struct VideoDecodeJobLayout {
    // Version and size come first, so a receiver can read them at fixed offsets before it relies
    // on the rest of the layout.
    uint32_t version = 1;
    // Four 32-bit fields make 16 bytes and six 64-bit ones make 48, 64 together with no padding
    // between them. The number is written out, so a change to the fields has to be repeated here
    // and in the assertion below.
    uint32_t size = 64;
    // This and the pixel type start at zero, while R3DDecodeJob presets both with four-character
    // codes, so here nothing is chosen on the caller's behalf.
    uint32_t mode = 0;
    uint32_t pixelType = 0;
    // The job only points at this memory: it has no destructor and neither allocates nor frees it.
    // The buffer has to stay valid until the decode that uses the job has finished.
    void* outputBuffer = nullptr;
    size_t bytesPerRow = 0;
    size_t outputBufferSize = 0;
    // An untyped pointer, like callerData below. withMetadata passes both on unchanged, so the
    // copy refers to the same objects as the job it came from.
    void* privateData = nullptr;
    void* callerData = nullptr;
    // The last field, at offset 56. With a pointer type for MetadataRef, the nine fields before it
    // keep the same offsets in the caller's form and in the library's, and only the meaning of
    // this slot differs.
    MetadataRef metadata = nullptr;

    // The same job with another kind of metadata reference.
    template <class Other>
    VideoDecodeJobLayout<Other> withMetadata(Other reference) const
    {
        // The values are matched to the fields by position, so this list has to follow the
        // declaration order. The compiler would not notice bytesPerRow and outputBufferSize
        // changing places, as both are size_t, nor privateData and callerData. The copy is
        // shallow: a decode through it writes to the caller's own output buffer, while the
        // original job is left as it was.
        return {version,          size,        mode,       pixelType, outputBuffer, bytesPerRow,
                outputBufferSize, privateData, callerData, reference};
    }
};
using VideoDecodeJobRecord = VideoDecodeJobLayout<void*>;
// Stops the build when a field is added or resized, or when pointers are not 64 bits wide: with
// 4-byte pointers and size_t the record would shrink to 40 bytes. It checks the total only, so two
// fields of equal size could trade places without tripping it.
static_assert(sizeof(VideoDecodeJobRecord) == 64);

// Library identity and life (descriptors and phases).
using DescriptorNumberFn = uint32_t (*)();
using DescriptorTextFn = const char* (*)();
using LibInitializeFn = int (*)(int phase, IKeyValueStore* store, void* const* handles, size_t count);
using LibFinalizeFn = void (*)();
using RedirectFn = const char* (*)();
using ImportsFn = uint32_t (*)(ILibraryImport* imports);

// Clip entry points.
using ClipCreateFn = void* (*)();
using ClipCreateFromPathFn = void* (*)(const char* path);
using ClipReleaseFn = void (*)(void* clip);
using ClipLoadFromFn = int (*)(void* clip, const char* path);
using ClipStatusFn = int (*)(void* clip);
using ClipSizeFn = size_t (*)(void* clip);
using ClipCount64Fn = uint64_t (*)(void* clip);
using ClipAudioBlocksFn = size_t (*)(void* clip, size_t* blockSize);
using ClipRateFn = float (*)(void* clip);
using ClipTimecodeFn = const char* (*)(void* clip, size_t frame);
using ClipTextFn = const char* (*)(void* clip);
using ClipUuidFn = bool (*)(void* clip, char* buffer, size_t capacity);
using ClipDecodeVideoFn = int (*)(void* clip, size_t frame, const VideoDecodeJobRecord* job);
using ClipTrackDecodeVideoFn = int (*)(void* clip, size_t track, size_t frame,
                                       const VideoDecodeJobRecord* job);
using ClipDecodeAudioBlockFn = int (*)(void* clip, size_t block, void* buffer, size_t* size);
using ClipDecodeAudioFn = int (*)(void* clip, uint64_t position, size_t* samples, void* buffer, size_t size);
using ClipFrameMetadataFn = int (*)(void* clip, void* metadata, size_t frame);
using ClipSettingsFn = int (*)(void* clip, ImageProcessingSettings* settings);
using ClipUpdateRmdFn = bool (*)(void* clip, const ImageProcessingSettings* settings);
using ClipUpdateRmdHdrFn = bool (*)(void* clip, int32_t mode, const HdrProcessingSettings* settings,
                                    size_t count);
using ClipRmdHdrFn = int (*)(void* clip, HdrProcessingSettings* settings, size_t* count);
using ClipWhiteBalanceFn = int (*)(void* clip, ImageProcessingSettings* settings, size_t frame, float x,
                                   float y);
using ClipOpenColorFn = void* (*)(void* clip);
using ClipCloseColorFn = void (*)(void* clip, void* color);
// The colour handle, the settings, the pixel type, and four float arrays plus an optional fifth.
using ColorMatrixAndLUTFn = int (*)(void* color, const ImageProcessingSettings* settings, uint32_t pixelType,
                                    float* a, float* b, float* c, float* d, float* e);
using TrimProgressFn = bool (*)(int32_t status, void* privateData, size_t done, size_t total);
using ClipTrimFn = int (*)(void* source, const char* path, size_t first, size_t last, bool flag,
                           void* privateData, TrimProgressFn progress);
using ClipSnapshotFn = int (*)(void* source, const char* path, size_t frame);
using ClipMarkerFn = bool (*)(void* clip, size_t index, Marker* marker);

// Metadata entry points; the owner is a clip or a metadata set.
using MetadataCreateFn = void* (*)();
using MetadataReleaseFn = void (*)(void* metadata);
using MetadataCountFn = size_t (*)(void* owner);
using MetadataExistsFn = bool (*)(void* owner, const char* key);
using MetadataKeyFn = void (*)(void* owner, size_t index, IStringTransfer* out);
using MetadataStringAtFn = void (*)(void* owner, size_t index, IStringTransfer* out);
using MetadataStringForFn = void (*)(void* owner, const char* key, IStringTransfer* out);
using MetadataIntAtFn = uint32_t (*)(void* owner, size_t index);
using MetadataIntForFn = uint32_t (*)(void* owner, const char* key);
using MetadataFloatAtFn = float (*)(void* owner, size_t index);
using MetadataFloatForFn = float (*)(void* owner, const char* key);
using MetadataTypeAtFn = int (*)(void* owner, size_t index);
using MetadataTypeForFn = int (*)(void* owner, const char* key);

// clang-format off
// The entry points of each group, in table order.
#define PELLIX_R3D_CLIP_ENTRIES(X)                                                                   \
    X(Create, "R3D_ClipCreate")                                                                      \
    X(CreateFromPath, "R3D_ClipCreateFromPath")                                                      \
    X(Release, "R3D_ClipRelease")                                                                    \
    X(LoadFrom, "R3D_ClipLoadFrom")                                                                  \
    X(Status, "R3D_ClipStatus")                                                                      \
    X(Close, "R3D_ClipClose")                                                                        \
    X(CloseFileHandles, "R3D_ClipCloseFileHandles")                                                  \
    X(Width, "R3D_ClipWidth")                                                                        \
    X(Height, "R3D_ClipHeight")                                                                      \
    X(VideoFrameCount, "R3D_ClipVideoFrameCount")                                                    \
    X(VideoTrackCount, "R3D_ClipVideoTrackCount")                                                    \
    X(AudioChannelCount, "R3D_ClipAudioChannelCount")                                                \
    X(AudioSampleCount, "R3D_ClipAudioSampleCount")                                                  \
    X(MinimumColorVersion, "R3D_ClipMinimumColorVersion")                                            \
    X(MarkerCount, "R3D_ClipMarkerCount")                                                            \
    X(AudioBlockCountAndSize, "R3D_ClipAudioBlockCountAndSize")                                      \
    X(VideoAudioFramerate, "R3D_ClipVideoAudioFramerate")                                            \
    X(TimecodeFramerate, "R3D_ClipTimecodeFramerate")                                                \
    X(Timecode, "R3D_ClipTimecode")                                                                  \
    X(AbsoluteTimecode, "R3D_ClipAbsoluteTimecode")                                                  \
    X(EdgeTimecode, "R3D_ClipEdgeTimecode")                                                          \
    X(GetRmdPath, "R3D_ClipGetRmdPath")                                                              \
    X(Uuid, "R3D_ClipUuid")                                                                          \
    X(GetFrameMetadata, "R3D_ClipGetFrameMetadata")                                                  \
    X(DecodeVideoFrame, "R3D_ClipDecodeVideoFrame")                                                  \
    X(VideoTrackDecodeFrame, "R3D_ClipVideoTrackDecodeFrame")                                        \
    X(DecodeAudioBlock, "R3D_ClipDecodeAudioBlock")                                                  \
    X(DecodeAudio, "R3D_ClipDecodeAudio")                                                            \
    X(GetDefaultImageProcessingSettings, "R3D_ClipGetDefaultImageProcessingSettings")                \
    X(GetClipImageProcessingSettings, "R3D_ClipGetClipImageProcessingSettings")                      \
    X(CreateOrUpdateRmd, "R3D_ClipCreateOrUpdateRmd")                                                \
    X(CreateOrUpdateRmdHdr, "R3D_ClipCreateOrUpdateRmdHdr")                                          \
    X(GetRmdHdrProcessingSettings, "R3D_ClipGetRmdHdrProcessingSettings")                            \
    X(GetWhitebalance, "R3D_ClipGetWhitebalance")                                                    \
    X(OpenColorHandle, "R3D_ClipOpenColorHandle")                                                    \
    X(CloseColorHandle, "R3D_ClipCloseColorHandle")                                                  \
    X(GetMatrixAndLUT, "R3D_ColorGetMatrixAndLUT")                                                   \
    X(CreateTrimFrom, "R3D_ClipCreateTrimFrom")                                                      \
    X(CreateSnapshotFrom, "R3D_ClipCreateSnapshotFrom")                                              \
    X(GetMarker, "R3D_ClipGetMarker")                                                                \
    PELLIX_R3D_METADATA_ITEMS(X, "R3D_Clip")

// The metadata look-ups, the same for a clip and a metadata set (prefix "R3D_Clip" or "R3D_Metadata").
#define PELLIX_R3D_METADATA_ITEMS(X, P)                                                              \
    X(MetadataCount, P "MetadataCount")                                                              \
    X(MetadataExists, P "MetadataExists")                                                            \
    X(MetadataItemKey, P "MetadataItemKey")                                                          \
    X(StringAt, P "MetadataItemAsStringAt")                                                          \
    X(StringFor, P "MetadataItemAsStringFor")                                                        \
    X(IntAt, P "MetadataItemAsIntAt")                                                                \
    X(IntFor, P "MetadataItemAsIntFor")                                                              \
    X(FloatAt, P "MetadataItemAsFloatAt")                                                            \
    X(FloatFor, P "MetadataItemAsFloatFor")                                                          \
    X(TypeAt, P "MetadataItemTypeAt")                                                                \
    X(TypeFor, P "MetadataItemTypeFor")

// The look-ups start at index 2 here, after Create and Release, but at index 40 in the clip table.
// That is why MetadataItems is given the first index: StringAt is look-up 3, so it is entry 5 in
// this table and entry 43 in the clip's. The prefix is joined to each name as adjacent string
// literals, so the doubled word in "R3D_MetadataMetadataCount" is intended.
#define PELLIX_R3D_METADATA_ENTRIES(X)                                                               \
    X(Create, "R3D_MetadataCreate")                                                                  \
    X(Release, "R3D_MetadataRelease")                                                                \
    PELLIX_R3D_METADATA_ITEMS(X, "R3D_Metadata")

// As in the other lists, the table holds names only. The signature is supplied as Fn where an
// entry is fetched, and the compiler cannot check it against the name, so a change here has to be
// matched at each place that uses the index. The function types for this group are in
// R3DAcceleratedInterface.h.
#define PELLIX_R3D_ASYNC_ENTRIES(X)                                                                  \
    X(Create, "R3D_AsyncCreate")                                                                     \
    X(Release, "R3D_AsyncRelease")                                                                   \
    X(Open, "R3D_AsyncOpen")                                                                         \
    X(Close, "R3D_AsyncClose")                                                                       \
    X(ThreadsAvailable, "R3D_AsyncThreadsAvailable")                                                 \
    X(DecodeForGpuSdk, "R3D_AsyncDecodeForGpuSdk")                                                   \
    X(GetSizeBufferNeeded, "R3D_AsyncGetSizeBufferNeeded")

// The four Minimum entries, at indexes 9 to 12, each have a version packed into one 32-bit word as
// their result. RocketVersion::unpacked splits such a word by bytes: 0x02010305 becomes 2, 1, 3
// and 5.
#define PELLIX_R3D_ROCKET_ENTRIES(X)                                                                 \
    X(Create, "R3D_RocketCreate")                                                                    \
    X(Release, "R3D_RocketRelease")                                                                  \
    X(Available, "R3D_RocketsAvailable")                                                             \
    X(GetInfo, "R3D_RocketGetInfo")                                                                  \
    X(Open, "R3D_RocketOpen")                                                                        \
    X(Close, "R3D_RocketClose")                                                                      \
    X(DecodeSupportedForClip, "R3D_RocketDecodeSupportedForClip")                                    \
    X(AlignOutputWidth, "R3D_RocketAlignOutputWidth")                                                \
    X(Decode, "R3D_RocketDecode")                                                                    \
    X(MinimumDriver, "R3D_RocketMinimumDriverVersion")                                               \
    X(MinimumFirmware, "R3D_RocketMinimumFirmwareVersion")                                           \
    X(MinimumXDriver, "R3D_RocketMinimumXDriverVersion")                                             \
    X(MinimumXFirmware, "R3D_RocketMinimumXFirmwareVersion")

// One list serves two groups, with P as the only difference: entry 4 is "R3D_REDCudaProcess" in
// one table and "R3D_REDCLProcess" in the other. R3DDebayer depends on this, since it uses the
// same index whichever group its tag selects. An entry added for one debayer therefore appears in
// the other's table as well. The last two take just a job and no debayer handle.
#define PELLIX_R3D_DEBAYER_ENTRIES(X, P)                                                             \
    X(Create, P "Create")                                                                            \
    X(Release, P "Release")                                                                          \
    X(CreateDebayerJob, P "CreateDebayerJob")                                                        \
    X(ReleaseDebayerJob, P "ReleaseDebayerJob")                                                      \
    X(Process, P "Process")                                                                          \
    X(ProcessAsync, P "ProcessAsync")                                                                \
    X(CheckCompatibility, P "CheckCompatibility")                                                    \
    X(ResultFrameSize, P "JobResultFrameSize")                                                       \
    X(CompleteAsync, P "JobCompleteAsync")

// The identifiers are shorter than the library's names, as with GpuMemoryPool for
// "R3D_DecoderSetGPUMemoryPoolSize". The identifier only names the index, while the text is what
// goes into the group's name table, so the text must match the library exactly. The order of use
// is options, decoder, then decoding: CreateDecoder takes an options handle, and Decode takes the
// decoder handle and a job.
#define PELLIX_R3D_DECODER_ENTRIES(X)                                                                \
    X(CreateOptions, "R3D_DecoderCreateOptions")                                                     \
    X(ReleaseOptions, "R3D_DecoderReleaseOptions")                                                   \
    X(DecompressionThreads, "R3D_DecoderSetDecompressionThreadCount")                                \
    X(ConcurrentImages, "R3D_DecoderSetConcurrentImageCount")                                        \
    X(MemoryPool, "R3D_DecoderSetMemoryPoolSize")                                                    \
    X(GpuMemoryPool, "R3D_DecoderSetGPUMemoryPoolSize")                                              \
    X(GpuConcurrentFrames, "R3D_DecoderSetGPUConcurrentFrameCount")                                  \
    X(ScratchFolder, "R3D_DecoderSetScratchFolder")                                                  \
    X(UseOpenCLDevice, "R3D_DecoderUseOpenCLDevice")                                                 \
    X(UseCudaDevice, "R3D_DecoderUseCudaDevice")                                                     \
    X(OpenCLDevices, "R3D_DecoderGetOpenCLDeviceList")                                               \
    X(CudaDevices, "R3D_DecoderGetCudaDeviceList")                                                   \
    X(CreateDecoder, "R3D_DecoderCreateDecoder")                                                     \
    X(ReleaseDecoder, "R3D_DecoderReleaseDecoder")                                                   \
    X(CreateDecodeJob, "R3D_DecoderCreateDecodeJob")                                                 \
    X(ReleaseDecodeJob, "R3D_DecoderReleaseDecodeJob")                                               \
    X(Decode, "R3D_DecoderDecode")
// clang-format on

} // namespace pellix::R3DSDK
