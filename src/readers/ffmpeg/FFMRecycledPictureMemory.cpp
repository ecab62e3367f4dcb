#include "readers/ffmpeg/FFMRecycledPictureMemory.h"

#include "base/PixelStorageRecycler.h"
#include "readers/ffmpeg/FFMPicturePlanes.h"

extern "C" {
#include <libavutil/buffer.h>
}

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pellix {

namespace {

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

int FFMRecycledPictureMemory::getBuffer(AVCodecContext* context, AVFrame* frame, int flags)
{
    FFMPicturePlanes layout;
    if (!FFMPicturePlanes::layOut(context, *frame, layout)) {
        return avcodec_default_get_buffer2(context, frame, flags);
    }
    auto storage = std::make_unique<std::shared_ptr<void>>(
            PixelStorageRecycler::shared().allocate(layout.bytes, FFMPicturePlanes::kAlignment));
    if (!*storage) {
        return AVERROR(ENOMEM);
    }
    auto* base = static_cast<uint8_t*>(storage->get());
    // Cleared as the decoder's own pools clear theirs: a damaged picture shows no earlier one.
    std::memset(base, 0, layout.bytes);
    frame->buf[0] = av_buffer_create(base, layout.bytes, releaseStorage, storage.get(), 0);
    if (!frame->buf[0]) {
        return AVERROR(ENOMEM);
    }
    storage.release(); // the buffer owns it now
    layout.pointInto(*frame, base);
    return 0;
}

} // namespace pellix
