// RED's asynchronous decompressor: decodes R3D frames on the library's own threads and calls the
// caller's completion for each job. Every call forwards to the asynchronous group with this
// decoder's handle; while the group is not bound nothing is called.
#pragma once

#include "readers/r3dsdk/R3DAcceleratedInterface.h"

namespace pellix::R3DSDK {

class AsyncDecoder {
public:
    AsyncDecoder();
    ~AsyncDecoder();
    AsyncDecoder(const AsyncDecoder&) = delete;
    AsyncDecoder& operator=(const AsyncDecoder&) = delete;

    static size_t ThreadsAvailable();
    int Open(size_t threads);
    int Close();
    // Submits a copy of the job; the job itself must outlive its completion callback.
    int DecodeForGpuSdk(AsyncDecompressJob& job);
    size_t GetSizeBufferNeeded(const AsyncDecompressJob& job) const;

private:
    template <class Fn>
    Fn entry(size_t index) const;

    void* handle_ = nullptr;
};

// The library completes every submitted copy here: the caller's callback (if any) gets the
// caller's job and the status, then the copy is released.
void AsyncDecompressCallback(AsyncDecompressJobRecord* copy, DecodeStatus status);

} // namespace pellix::R3DSDK
