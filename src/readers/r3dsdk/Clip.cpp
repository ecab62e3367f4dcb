/*
 * Implements the clip's lifetime, properties, metadata and decoding as thin calls into the
 * library's clip group. The constructor obtains the library object, later calls pass it as their
 * first argument, and the destructor releases it. Each direct call looks up its entry point first
 * and answers with a fixed fallback when that is null, while metadata items go through a
 * MetadataItems helper. The fallback tells the kind of call: kClipSdkNotReady for clip status,
 * kDecodeNotCalled for decodes, and zero, null or false for values.
 */
#include "readers/r3dsdk/Clip.h"

#include "readers/r3dsdk/Metadata.h"
#include "readers/r3dsdk/MetadataItems.h"
#include "readers/r3dsdk/R3DApiGroups.h"

namespace pellix::R3DSDK {

namespace {

// Status of a decode the library was not asked for.
constexpr int kDecodeNotCalled = 6;

VideoDecodeJobRecord libraryJob(const VideoDecodeJob& job)
{
    // Copies the job with its Metadata object replaced by the library's own handle, since the
    // library cannot take our wrapper. A job without metadata passes null.
    return job.withMetadata<void*>(job.metadata ? job.metadata->handle() : nullptr);
}

} // namespace

template <class Fn>
Fn Clip::entry(size_t index) const
{
    // Joins two conditions, a library object and a bound group, so a null result means the call
    // must not be made.
    return reserved_ ? g_clip().entry<Fn>(index) : nullptr;
}

Clip::Clip()
{
    // Goes to the group directly, because entry() needs the object that is only now being created.
    if (const auto create = g_clip().entry<ClipCreateFn>(ClipEntry::Create)) {
        reserved_ = create();
    }
}

Clip::Clip(const char* path)
{
    // A null path creates no object at all. The clip then stays without a handle, and a later
    // LoadFrom answers kClipSdkNotReady too.
    if (const auto create = g_clip().entry<ClipCreateFromPathFn>(ClipEntry::CreateFromPath); create && path) {
        reserved_ = create(path);
    }
}

Clip::~Clip()
{
    // Nothing is released when creation failed or when the group has been unbound since, as the
    // entry is null in both cases.
    if (const auto release = entry<ClipReleaseFn>(ClipEntry::Release)) {
        release(reserved_);
    }
    reserved_ = nullptr;
}

int Clip::LoadFrom(const char* path)
{
    const auto fn = entry<ClipLoadFromFn>(ClipEntry::LoadFrom);
    // Reads as (fn && path) ? call : fallback, so a null path never reaches the library.
    return fn && path ? fn(reserved_, path) : kClipSdkNotReady;
}

int Clip::Status() const
{
    const auto fn = entry<ClipStatusFn>(ClipEntry::Status);
    return fn ? fn(reserved_) : kClipSdkNotReady;
}

int Clip::Close()
{
    // Close shares the function type of Status: it takes the object and returns a status.
    const auto fn = entry<ClipStatusFn>(ClipEntry::Close);
    return fn ? fn(reserved_) : kClipSdkNotReady;
}

int Clip::CloseFileHandles()
{
    const auto fn = entry<ClipStatusFn>(ClipEntry::CloseFileHandles);
    return fn ? fn(reserved_) : kClipSdkNotReady;
}

// Defines one numeric getter. The method name also picks the ClipEntry constant, so both must be
// spelled alike: Width calls ClipEntry::Width. The library's number is converted to the declared
// type, and 0 stands for a call that was not made.
#define PELLIX_R3D_CLIP_NUMBER(method, type, fnType)                                                         \
    type Clip::method() const                                                                                \
    {                                                                                                        \
        const auto fn = entry<fnType>(ClipEntry::method);                                                    \
        return fn ? type(fn(reserved_)) : type(0);                                                           \
    }
PELLIX_R3D_CLIP_NUMBER(Width, size_t, ClipSizeFn)
PELLIX_R3D_CLIP_NUMBER(Height, size_t, ClipSizeFn)
PELLIX_R3D_CLIP_NUMBER(VideoFrameCount, size_t, ClipSizeFn)
PELLIX_R3D_CLIP_NUMBER(VideoTrackCount, size_t, ClipSizeFn)
PELLIX_R3D_CLIP_NUMBER(AudioChannelCount, size_t, ClipSizeFn)
PELLIX_R3D_CLIP_NUMBER(AudioSampleCount, uint64_t, ClipCount64Fn)
PELLIX_R3D_CLIP_NUMBER(MinimumColorVersion, size_t, ClipSizeFn)
PELLIX_R3D_CLIP_NUMBER(MarkerCount, size_t, ClipSizeFn)
PELLIX_R3D_CLIP_NUMBER(VideoAudioFramerate, float, ClipRateFn)
PELLIX_R3D_CLIP_NUMBER(TimecodeFramerate, float, ClipRateFn)
#undef PELLIX_R3D_CLIP_NUMBER

size_t Clip::AudioBlockCountAndSize(size_t* blockSize) const
{
    // A local takes the size, so the library is given a valid address even when the caller passes
    // null, and the caller reads 0 when nothing was called.
    size_t size = 0;
    const auto fn = entry<ClipAudioBlocksFn>(ClipEntry::AudioBlockCountAndSize);
    const size_t count = fn ? fn(reserved_, &size) : 0;
    if (blockSize) {
        *blockSize = size;
    }
    return count;
}

const char* Clip::Timecode(size_t frame) const
{
    const auto fn = entry<ClipTimecodeFn>(ClipEntry::Timecode);
    // The pointer is passed on without a copy, so the text is not the caller's to free.
    return fn ? fn(reserved_, frame) : nullptr;
}

const char* Clip::AbsoluteTimecode(size_t frame) const
{
    const auto fn = entry<ClipTimecodeFn>(ClipEntry::AbsoluteTimecode);
    return fn ? fn(reserved_, frame) : nullptr;
}

const char* Clip::EdgeTimecode(size_t frame) const
{
    const auto fn = entry<ClipTimecodeFn>(ClipEntry::EdgeTimecode);
    return fn ? fn(reserved_, frame) : nullptr;
}

const char* Clip::GetRmdPath() const
{
    const auto fn = entry<ClipTextFn>(ClipEntry::GetRmdPath);
    return fn ? fn(reserved_) : nullptr;
}

bool Clip::Uuid(char* buffer, size_t capacity) const
{
    const auto fn = entry<ClipUuidFn>(ClipEntry::Uuid);
    // The capacity check also protects the write to capacity - 1 below, which would wrap around
    // for 0. On this path the buffer is left untouched.
    if (!fn || !buffer || capacity == 0) {
        return false;
    }
    const bool found = fn(reserved_, buffer, capacity);
    // Terminates the text whatever the library wrote, even when it reports false. A capacity of 8
    // leaves room for 7 characters.
    buffer[capacity - 1] = '\0';
    return found;
}

size_t Clip::MetadataCount() const
{
    // The helper is built anew for each call from the group, the entry index of MetadataCount and
    // the handle. It is given the handle as it is, even when null, because entry() is not involved
    // here.
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).count();
}

bool Clip::MetadataExists(const std::string& key) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).exists(key);
}

std::string Clip::MetadataItemKey(size_t index) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).key(index);
}

std::string Clip::MetadataItemAsString(size_t index) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).asString(index);
}

std::string Clip::MetadataItemAsString(const std::string& key) const
{
    // The overloads by key and by index differ just in the helper method they reach; both start
    // from the same entry index.
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).asString(key);
}

uint32_t Clip::MetadataItemAsInt(size_t index) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).asInt(index);
}

uint32_t Clip::MetadataItemAsInt(const std::string& key) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).asInt(key);
}

float Clip::MetadataItemAsFloat(size_t index) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).asFloat(index);
}

float Clip::MetadataItemAsFloat(const std::string& key) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).asFloat(key);
}

int Clip::MetadataItemType(size_t index) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).type(index);
}

int Clip::MetadataItemType(const std::string& key) const
{
    return MetadataItems(g_clip(), ClipEntry::MetadataCount, reserved_).type(key);
}

int Clip::GetFrameMetadata(Metadata& metadata, size_t frame) const
{
    const auto fn = entry<ClipFrameMetadataFn>(ClipEntry::GetFrameMetadata);
    // Needs two library objects, the clip's and the metadata's. If either is missing, the metadata
    // is left unchanged.
    return fn && metadata.handle() ? fn(reserved_, metadata.handle(), frame) : kClipSdkNotReady;
}

int Clip::DecodeVideoFrame(size_t frame, const VideoDecodeJob& job) const
{
    const auto fn = entry<ClipDecodeVideoFn>(ClipEntry::DecodeVideoFrame);
    // The record lives on this stack frame, so it is valid for the library only until the call
    // returns.
    const VideoDecodeJobRecord record = libraryJob(job);
    return fn ? fn(reserved_, frame, &record) : kDecodeNotCalled;
}

int Clip::VideoTrackDecodeFrame(size_t track, size_t frame, const VideoDecodeJob& job) const
{
    const auto fn = entry<ClipTrackDecodeVideoFn>(ClipEntry::VideoTrackDecodeFrame);
    const VideoDecodeJobRecord record = libraryJob(job);
    // Same path as DecodeVideoFrame, with the track passed ahead of the frame.
    return fn ? fn(reserved_, track, frame, &record) : kDecodeNotCalled;
}

int Clip::DecodeAudioBlock(size_t block, void* buffer, size_t* size) const
{
    const auto fn = entry<ClipDecodeAudioBlockFn>(ClipEntry::DecodeAudioBlock);
    // size is required because it carries the capacity in; without it or a buffer the library is
    // not called and *size keeps its value.
    return fn && buffer && size ? fn(reserved_, block, buffer, size) : kDecodeNotCalled;
}

int Clip::DecodeAudio(uint64_t position, size_t* samples, void* buffer, size_t bufferSize) const
{
    const auto fn = entry<ClipDecodeAudioFn>(ClipEntry::DecodeAudio);
    // samples is passed by pointer and must not be null. bufferSize is handed over unchecked, so
    // it has to match the real buffer.
    return fn && samples && buffer ? fn(reserved_, position, samples, buffer, bufferSize) : kDecodeNotCalled;
}

} // namespace pellix::R3DSDK
