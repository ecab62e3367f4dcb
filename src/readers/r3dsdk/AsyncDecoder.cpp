/*
 * Forwards decoding to the library through one handle, created in the constructor and released in
 * the destructor. A submitted job travels as a heap copy whose privateData points back to the
 * caller's job. The completion function takes that copy back, finds the caller's job through it
 * and calls its callback.
 */
#include "readers/r3dsdk/AsyncDecoder.h"

#include "readers/r3dsdk/Clip.h"
#include "readers/r3dsdk/Metadata.h"
#include "readers/r3dsdk/R3DApiGroups.h"

#include <memory>

namespace pellix::R3DSDK {

namespace {

// The job as the library sees it: the clip and metadata by their handles.
AsyncDecompressJobRecord libraryJob(const AsyncDecompressJob& job)
{
    auto record = libraryFrameJob<AsyncDecompressJobRecord>(job);
    record.abortDecode = job.abortDecode;
    return record;
}

} // namespace

template <class Fn>
Fn AsyncDecoder::entry(size_t index) const
{
    // Without a handle no entry is given out, so callers need a single null check for both cases.
    return handle_ ? g_async().entry<Fn>(index) : nullptr;
}

AsyncDecoder::AsyncDecoder()
{
    // Asks the group directly, because entry() would refuse while handle_ is still null.
    if (const auto create = g_async().entry<AsyncCreateFn>(AsyncEntry::Create)) {
        handle_ = create();
    }
}

AsyncDecoder::~AsyncDecoder()
{
    if (const auto release = entry<HandleReleaseFn>(AsyncEntry::Release)) {
        release(handle_);
    }
}

size_t AsyncDecoder::ThreadsAvailable()
{
    const auto fn = g_async().entry<CountFn>(AsyncEntry::ThreadsAvailable);
    return fn ? fn() : 0;
}

int AsyncDecoder::Open(size_t threads)
{
    const auto fn = entry<AsyncOpenFn>(AsyncEntry::Open);
    return fn ? fn(handle_, threads) : kAcceleratedNotAvailable;
}

int AsyncDecoder::Close()
{
    const auto fn = entry<HandleStatusFn>(AsyncEntry::Close);
    return fn ? fn(handle_) : kAcceleratedNotAvailable;
}

int AsyncDecoder::DecodeForGpuSdk(AsyncDecompressJob& job)
{
    const auto fn = entry<AsyncDecodeFn>(AsyncEntry::DecodeForGpuSdk);
    if (!fn) {
        return kAcceleratedNotAvailable;
    }
    auto copy = std::make_unique<AsyncDecompressJobRecord>(libraryJob(job));
    copy->callback = &AsyncDecompressCallback;
    // Only the copy is redirected to our completion function; the caller's own callback stays in
    // its job and is reached through this pointer.
    copy->privateData = &job;
    const int status = fn(handle_, copy.get());
    // On any other status the copy is freed here. Giving up the pointer does not touch the record,
    // which the completion may already have deleted by now.
    if (status == DSDecodeOK) {
        // The library owns the copy until it hands it to AsyncDecompressCallback.
        (void)copy.release();
    }
    return status;
}

size_t AsyncDecoder::GetSizeBufferNeeded(const AsyncDecompressJob& job) const
{
    // Needs the bound group but no handle, so it also answers for a decoder whose creation failed.
    const auto fn = g_async().entry<AsyncBufferSizeFn>(AsyncEntry::GetSizeBufferNeeded);
    if (!fn) {
        return 0;
    }
    const AsyncDecompressJobRecord record = libraryJob(job);
    return fn(&record);
}

void AsyncDecompressCallback(AsyncDecompressJobRecord* copy, DecodeStatus status)
{
    // Takes ownership first, so the copy is freed on every path, after the caller's callback has
    // returned.
    const std::unique_ptr<AsyncDecompressJobRecord> owned(copy);
    if (!owned) {
        return;
    }
    auto* caller = static_cast<AsyncDecompressJob*>(owned->privateData);
    if (caller && caller->callback) {
        caller->callback(caller, status);
    }
}

} // namespace pellix::R3DSDK
