// Picture memory for a playback decoder: a pool of its own, as the decoder's default one (a freed
// picture's block serves the next picture of the same size), whose blocks come from the pixel-storage
// recycler, mapped on huge pages outside the heaps: a UHD picture is faulted in a dozen 2 MiB pages
// instead of six thousand small ones, and once the decoder and its pictures are gone the next
// clip's decoder takes the blocks the recycler kept, already resident; the rest go back to the
// system, leaving no holes in the heaps.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

#include <cstddef>
#include <mutex>

namespace pellix {

class FFMPicturePool {
public:
    FFMPicturePool() = default;
    ~FFMPicturePool();
    FFMPicturePool(const FFMPicturePool&) = delete;
    FFMPicturePool& operator=(const FFMPicturePool&) = delete;

    // Makes the context take its pictures from this pool (a decoder that cannot take its pictures
    // from the caller keeps its own). The pool must outlive the context; pictures may outlive both.
    // Call before the decoder is opened.
    void useFor(AVCodecContext& context, const AVCodec& decoder);

    // Blocks made so far (for the tests).
    size_t blocksMade() const;

private:
    static int getBuffer(AVCodecContext* context, AVFrame* frame, int flags);
    // A block of the size from the pool, a new pool when the size changed; null when refused.
    AVBufferRef* blockOfSize(size_t bytes);
    // The pool's allocator; called inside blockOfSize.
    static AVBufferRef* makeBlock(void* opaque, size_t bytes);

    mutable std::mutex mutex_; // the decoder's threads ask for pictures at once
    AVBufferPool* pool_ = nullptr;
    size_t blockBytes_ = 0;
    size_t blocksMade_ = 0;
};

} // namespace pellix
