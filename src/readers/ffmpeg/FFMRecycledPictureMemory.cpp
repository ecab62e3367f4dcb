/*
 * Backs a decoder's pictures with blocks from the shared pixel-storage recycler. useFor installs
 * getBuffer, which has the planes laid out and asks clearedBuffer for one block per picture. The
 * block's shared_ptr travels as the AVBuffer's opaque pointer, so the last unreference of the
 * buffer drops that hold through releaseStorage.
 */
#include "readers/ffmpeg/FFMRecycledPictureMemory.h"

#include "base/PixelStorageRecycler.h"
#include "readers/ffmpeg/FFMPicturePlanes.h"

extern "C" {
#include <libavutil/buffer.h>
}

#include <cstdint>
#include <memory>

namespace pellix {

namespace {

// Deletes the heap-held shared_ptr, not the bytes themselves; what becomes of the block is up to
// its own deleter.
void releaseStorage(void* opaque, uint8_t*)
{
    std::unique_ptr<std::shared_ptr<void>> storage(static_cast<std::shared_ptr<void>*>(opaque));
}

} // namespace

void FFMRecycledPictureMemory::useFor(AVCodecContext& context, const AVCodec& decoder)
{
    if (decoder.type == AVMEDIA_TYPE_VIDEO && (decoder.capabilities & AV_CODEC_CAP_DR1)) {
        context.get_buffer2 = getBuffer;
    }
}

AVBufferRef* FFMRecycledPictureMemory::clearedBuffer(size_t bytes)
{
    auto storage = std::make_unique<std::shared_ptr<void>>(
            PixelStorageRecycler::shared().allocateCleared(bytes, FFMPicturePlanes::kAlignment));
    if (!*storage) {
        return nullptr;
    }
    AVBufferRef* buffer =
            av_buffer_create(static_cast<uint8_t*>(storage->get()), bytes, releaseStorage, storage.get(), 0);
    // On failure FFmpeg does not call the free callback, so the unique_ptr must still own the
    // storage and let it go.
    if (buffer) {
        storage.release(); // the buffer owns it now
    }
    return buffer;
}

int FFMRecycledPictureMemory::getBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    // Cleared as the decoder's own pools clear theirs: a damaged picture shows no earlier one.
    return FFMPicturePlanes::giveFrameABlock(
            context, frame, flags, [](void*, size_t bytes) { return clearedBuffer(bytes); }, nullptr);
}

} // namespace pellix
