#include "readers/ffmpeg/FFMPicturePool.h"

#include "readers/ffmpeg/FFMPicturePlanes.h"
#include "readers/ffmpeg/FFMRecycledPictureMemory.h"

namespace pellix {

FFMPicturePool::~FFMPicturePool()
{
    av_buffer_pool_uninit(&pool_); // blocks still in pictures go when their pictures go
}

void FFMPicturePool::useFor(AVCodecContext& context, const AVCodec& decoder)
{
    if (decoder.type == AVMEDIA_TYPE_VIDEO && (decoder.capabilities & AV_CODEC_CAP_DR1)) {
        context.opaque = this;
        context.get_buffer2 = getBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
        // Until it is the only way: without it, frame threads have each picture made by the thread
        // that sends packets and hold back the ones they release, several pictures more.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        context.thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
    }
}

size_t FFMPicturePool::blocksMade() const
{
    std::lock_guard lock(mutex_);
    return blocksMade_;
}

int FFMPicturePool::getBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    // A new block is cleared (as the default pool's): a damaged first picture shows nothing of
    // another clip; a block the pool hands out again holds an earlier picture of this decoder.
    return FFMPicturePlanes::giveFrameABlock(
            context, frame, flags,
            [](void* pool, size_t bytes) { return static_cast<FFMPicturePool*>(pool)->blockOfSize(bytes); },
            context->opaque);
}

AVBufferRef* FFMPicturePool::blockOfSize(size_t bytes)
{
    // Held while the block is taken: a size change on another of the decoder's threads would free
    // the pool under it.
    std::lock_guard lock(mutex_);
    if (bytes != blockBytes_) {
        av_buffer_pool_uninit(&pool_);
        pool_ = av_buffer_pool_init2(bytes, this, makeBlock, nullptr);
        blockBytes_ = pool_ ? bytes : 0;
    }
    return pool_ ? av_buffer_pool_get(pool_) : nullptr;
}

AVBufferRef* FFMPicturePool::makeBlock(void* opaque, size_t bytes)
{
    AVBufferRef* buffer = FFMRecycledPictureMemory::clearedBuffer(bytes);
    if (buffer) {
        ++static_cast<FFMPicturePool*>(opaque)->blocksMade_; // under the lock of blockOfSize
    }
    return buffer;
}

} // namespace pellix
