#include "readers/ffmpeg/FFMFirstPictureDecoder.h"

#include "readers/ffmpeg/FFMRecycledPictureMemory.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace pellix {

bool FFMFirstPictureDecoder::helps(const AVCodecContext& threaded)
{
    const bool frameThreads =
            (threaded.active_thread_type & FF_THREAD_FRAME) != 0 && threaded.thread_count > 1;
    return threaded.codec_type == AVMEDIA_TYPE_VIDEO && (frameThreads || threaded.has_b_frames > 0);
}

bool FFMFirstPictureDecoder::open(const AVStream& stream)
{
    close();
    const AVCodec* decoder = stream.codecpar ? avcodec_find_decoder(stream.codecpar->codec_id) : nullptr;
    if (!decoder) {
        return false;
    }
    FFMCodecContextPtr context(avcodec_alloc_context3(decoder));
    FFMFramePtr frame(av_frame_alloc());
    if (!context || !frame || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0) {
        return false;
    }
    context->pkt_timebase = stream.time_base;
    context->thread_count = 1;
    context->thread_type = 0; // one thread; FFmpeg warns of frame threads beside our own get_buffer2
    // Opened afresh for each load's first picture: its picture memory comes from blocks kept
    // between loads, not from pages faulted in anew each time.
    FFMRecycledPictureMemory::useFor(*context, *decoder);
    if (avcodec_open2(context.get(), decoder, nullptr) < 0) {
        return false;
    }
    context_ = std::move(context);
    frame_ = std::move(frame);
    return true;
}

std::optional<int64_t> FFMFirstPictureDecoder::decodeKeyFrame(const AVPacket& packet,
                                                              const std::function<void(AVFrame*)>& deliver)
{
    std::optional<int64_t> stamp;
    // Draining after the one packet makes the decoder give its picture without waiting for the
    // pictures that would follow it in coding order.
    if (context_ && avcodec_send_packet(context_.get(), &packet) >= 0 &&
        avcodec_send_packet(context_.get(), nullptr) >= 0 &&
        avcodec_receive_frame(context_.get(), frame_.get()) >= 0) {
        stamp = frame_->best_effort_timestamp;
        deliver(frame_.get());
    }
    close();
    return stamp;
}

void FFMFirstPictureDecoder::close()
{
    context_.reset();
    frame_.reset();
}

} // namespace pellix
