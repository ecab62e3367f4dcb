/*
 * Pairs each R3DDecoder with one decoder handle of the library and forwards jobs and decoding to
 * the decoder group. Options with a live handle come first, then the decoder; deleting the object
 * gives its handle back.
 */
#include "readers/r3dsdk/R3DDecoder.h"

#include "readers/r3dsdk/R3DApiGroups.h"
#include "readers/r3dsdk/R3DDecoderOptions.h"

#include <memory>

namespace pellix::R3DSDK {

namespace {

// The decoder object is made here only; its constructor is protected.
struct OwnedDecoder : R3DDecoder {};

} // namespace

int R3DDecoder::CreateDecoder(const R3DDecoderOptions* options, R3DDecoder** decoder)
{
    if (!decoder) {
        return kAcceleratedNotAvailable;
    }
    *decoder = nullptr;
    const auto create = decoderEntry<DecoderCreateFn>(DecoderEntry::CreateDecoder);
    if (!create || !options || !options->handle()) {
        return kAcceleratedNotAvailable;
    }
    // Allocated before the library is asked, so a failed allocation cannot strand a library
    // decoder.
    auto made = std::make_unique<OwnedDecoder>();
    const int status = create(options->handle(), &made->handle_);
    if (status != 0) {
        // Drops whatever the failed call left here; otherwise the destructor, run as made goes out
        // of scope, would release it.
        made->handle_ = nullptr;
        return status;
    }
    *decoder = made.release();
    return 0;
}

void R3DDecoder::ReleaseDecoder(R3DDecoder* decoder)
{
    // Deletes through the virtual destructor, which releases the handle; null does nothing.
    const std::unique_ptr<R3DDecoder> owned(decoder);
}

R3DDecoder::~R3DDecoder()
{
    const auto release = decoderEntry<HandleReleaseFn>(DecoderEntry::ReleaseDecoder);
    if (release && handle_) {
        release(handle_);
    }
}

int R3DDecoder::CreateDecodeJob(R3DDecodeJob** job)
{
    if (!job) {
        return kAcceleratedNotAvailable;
    }
    *job = nullptr;
    const auto fn = decoderEntry<DecoderCreateJobFn>(DecoderEntry::CreateDecodeJob);
    return fn ? fn(job) : kAcceleratedNotAvailable;
}

void R3DDecoder::ReleaseDecodeJob(R3DDecodeJob* job)
{
    const auto fn = decoderEntry<DecoderReleaseJobFn>(DecoderEntry::ReleaseDecodeJob);
    if (fn && job) {
        fn(job);
    }
}

int R3DDecoder::decode(R3DDecodeJob* job)
{
    const auto fn = decoderEntry<DecoderDecodeFn>(DecoderEntry::Decode);
    return fn && handle_ && job ? fn(handle_, job) : kAcceleratedNotAvailable;
}

} // namespace pellix::R3DSDK
