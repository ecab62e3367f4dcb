/*
 * Lays out a decoder's picture inside a single buffer and points an AVFrame at it. giveFrameABlock
 * is the entry: layOut works out line sizes, plane offsets and the total without touching the
 * frame, the caller's source supplies that many bytes, and pointInto then writes the addresses.
 * Nothing is kept between calls, so each picture is measured afresh from its own format and size.
 */
#include "readers/ffmpeg/FFMPicturePlanes.h"

#include <cerrno>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace pellix {

namespace {

// What FFmpeg's own pools leave past each plane for reads that overrun the last line.
constexpr size_t kPlaneTailBytes = 16 + FFMPicturePlanes::kAlignment - 1;

size_t alignedUp(size_t bytes)
{
    return (bytes + FFMPicturePlanes::kAlignment - 1) / FFMPicturePlanes::kAlignment *
           FFMPicturePlanes::kAlignment;
}

} // namespace

bool FFMPicturePlanes::layOut(AVCodecContext* context, const AVFrame& frame, FFMPicturePlanes& planes)
{
    const auto format = AVPixelFormat(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    // Refused before any size is computed, which sends giveFrameABlock to FFmpeg's default
    // buffers.
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) ||
        frame.width <= 0 || frame.height <= 0) {
        return false;
    }
    // The coded size, widened until every line meets the decoder's stride alignment.
    int width = frame.width, height = frame.height;
    int strideAlignment[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(context, &width, &height, strideAlignment);
    for (;;) {
        if (av_image_fill_linesizes(planes.linesizes.data(), format, width) < 0) {
            return false;
        }
        bool aligned = true;
        for (size_t i = 0; i < 4; ++i) {
            aligned = aligned && (strideAlignment[i] == 0 || planes.linesizes[i] % strideAlignment[i] == 0);
        }
        if (aligned) {
            break;
        }
        // Adds the lowest set bit, so the width gains a factor of two each round and the loop
        // ends. With 8-bit 4:2:0 and an alignment of 64, 720 goes to 736, then 768, where lines of
        // 768 and 384 bytes both fit.
        width += width & ~(width - 1);
    }
    const std::array<ptrdiff_t, 4> lines{planes.linesizes[0], planes.linesizes[1], planes.linesizes[2],
                                         planes.linesizes[3]};
    std::array<size_t, 4> planeBytes{};
    if (av_image_fill_plane_sizes(planeBytes.data(), format, height, lines.data()) < 0) {
        return false;
    }
    planes.bytes = 0;
    for (size_t i = 0; i < 4 && planeBytes[i] > 0; ++i) {
        planes.offsets[i] = planes.bytes;
        // Rounding the size keeps the next offset aligned too: a plane of 1000 bytes plus the 79
        // of tail takes 1088.
        planes.bytes += alignedUp(planeBytes[i] + kPlaneTailBytes);
    }
    return planes.bytes > 0;
}

void FFMPicturePlanes::pointInto(AVFrame& frame, uint8_t* block) const
{
    for (size_t i = 0; i < 4; ++i) {
        frame.linesize[i] = linesizes[i];
        frame.data[i] = linesizes[i] > 0 ? block + offsets[i] : nullptr;
    }
    frame.extended_data = frame.data;
}

int FFMPicturePlanes::giveFrameABlock(AVCodecContext* context, AVFrame* frame, int flags,
                                      BlockSource blockOfSize, void* opaque)
{
    FFMPicturePlanes planes;
    if (!layOut(context, *frame, planes)) {
        return avcodec_default_get_buffer2(context, frame, flags);
    }
    frame->buf[0] = blockOfSize(opaque, planes.bytes);
    // The frame's plane pointers are still untouched here, so a refused block leaves none of them
    // dangling.
    if (!frame->buf[0]) {
        return AVERROR(ENOMEM);
    }
    planes.pointInto(*frame, frame->buf[0]->data);
    return 0;
}

} // namespace pellix
