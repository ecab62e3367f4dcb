#include "readers/ffmpeg/FFMRecycledPictureMemory.h"

#include "base/PixelStorageRecycler.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pellix {

namespace {

// Plane starts and the block's alignment; above what any SIMD path of the decoders asks for.
constexpr size_t kPlaneAlignment = 64;
// What FFmpeg's own pools leave past each plane for reads that overrun the last line.
constexpr size_t kPlaneTailBytes = 16 + kPlaneAlignment - 1;

size_t alignedUp(size_t bytes)
{
    return (bytes + kPlaneAlignment - 1) / kPlaneAlignment * kPlaneAlignment;
}

struct PlaneLayout {
    std::array<int, 4> linesizes{};
    std::array<size_t, 4> offsets{};
    size_t bytes = 0;
};

// The planes of a picture as the decoder's own allocator lays them out: the coded size widened
// until every line meets the decoder's stride alignment. False when the format has no layout.
bool layOutPlanes(AVCodecContext* context, const AVFrame& frame, PlaneLayout& layout)
{
    const auto format = AVPixelFormat(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    int width = frame.width, height = frame.height;
    int strideAlignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, strideAlignment);
    for (;;) {
        if (av_image_fill_linesizes(layout.linesizes.data(), format, width) < 0) {
            return false;
        }
        bool aligned = true;
        for (size_t i = 0; i < 4; ++i) {
            aligned = aligned && (strideAlignment[i] == 0 || layout.linesizes[i] % strideAlignment[i] == 0);
        }
        if (aligned) {
            break;
        }
        width += width & ~(width - 1);
    }
    const std::array<ptrdiff_t, 4> lines{layout.linesizes[0], layout.linesizes[1], layout.linesizes[2],
                                         layout.linesizes[3]};
    std::array<size_t, 4> planeBytes{};
    if (av_image_fill_plane_sizes(planeBytes.data(), format, height, lines.data()) < 0) {
        return false;
    }
    for (size_t i = 0; i < 4 && planeBytes[i] > 0; ++i) {
        layout.offsets[i] = layout.bytes;
        layout.bytes += alignedUp(planeBytes[i] + kPlaneTailBytes);
    }
    return layout.bytes > 0;
}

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
    PlaneLayout layout;
    if (!layOutPlanes(context, *frame, layout)) {
        return avcodec_default_get_buffer2(context, frame, flags);
    }
    auto storage = std::make_unique<std::shared_ptr<void>>(
            PixelStorageRecycler::shared().allocate(layout.bytes, kPlaneAlignment));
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
    for (size_t i = 0; i < 4; ++i) {
        frame->linesize[i] = layout.linesizes[i];
        frame->data[i] = layout.linesizes[i] > 0 ? base + layout.offsets[i] : nullptr;
    }
    frame->extended_data = frame->data;
    return 0;
}

} // namespace pellix
