/*
 * Turns FFmpeg packets into media frames. A packet passes through decode() and sendPacket() to
 * receiveFrames(), whose callback gives the decoded frames to framesForDecodedFrame(). A null
 * packet drains the decoder, and further null ones are ignored until flush(). After a cold start a
 * second decoder may deliver the key picture ahead; the main decoder gets that packet one call
 * later, and its repeat of the picture is dropped. flush() returns all of this state to the cold
 * start.
 */
#include "readers/ffmpeg/FFMMediaTransformer.h"

#include "base/Log.h"
#include "readers/ffmpeg/FFMAudioMediaTransformer.h"
#include "readers/ffmpeg/FFMBase.h"
#include "readers/ffmpeg/FFMVideoMediaTransformer.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <thread>

namespace pellix {

namespace {

// One decoding thread per processor, eight at most (more gain little and each holds pictures of
// its own). A ThreadSanitizer build decodes on the reader's thread alone: the decoder's own
// threads synchronise inside libavcodec, which the sanitizer cannot see, so every frame it hands
// back would be reported as a race.
int decoderThreadCount()
{
#ifdef PELLIX_TSAN_BUILD
    return 1;
#else
    constexpr unsigned kMostThreads = 8;
    // hardware_concurrency() gives 0 when the count is unknown, which the clamp raises to 1.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads));
#endif
}

// Pictures a decoder keeps for reference besides those its threads work on.
constexpr uint64_t kReferencePictures = 6;

// Eight threads give 8 * 3 / 2 + 6 = 18 pictures, a single one 1 * 3 / 2 + 6 = 7.
uint64_t workingSetForPictures(uint64_t pictureBytes, int threads)
{
    return pictureBytes * (uint64_t(threads) * 3 / 2 + kReferencePictures);
}

// The bytes of one decoded picture of the stream; 0 when its format or size is not known yet.
uint64_t pictureBytesOf(int format, int width, int height)
{
    if (format < 0 || width <= 0 || height <= 0) {
        return 0;
    }
    // The size is negative on an error; it must become 0 before the cast, which would make it a
    // huge number.
    return uint64_t(
            std::max(av_image_get_buffer_size(static_cast<AVPixelFormat>(format), width, height, 1), 0));
}

} // namespace

FFMMediaTransformer::~FFMMediaTransformer() = default;

std::shared_ptr<FFMMediaTransformer> FFMMediaTransformer::transformerForStream(AVStream* stream)
{
    if (!stream || !stream->codecpar) {
        return nullptr;
    }
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        return FFMAudioMediaTransformer::transformerForStream(stream);
    }
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        return FFMVideoMediaTransformer::transformerForStream(stream);
    }
    return nullptr;
}

bool FFMMediaTransformer::openDecoderForStream(const AVStream* stream)
{
    if (!stream || !stream->codecpar) {
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        logf("no decoder for {} in stream {}", FFMBase::codecNameForFFmpegCodec(stream->codecpar->codec_id),
             stream->index);
        return false;
    }
    FFMCodecContextPtr context(avcodec_alloc_context3(decoder));
    if (!context) {
        logf("could not make a decoder context for stream {}", stream->index);
        return false;
    }
    int result = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (result >= 0) {
        context->pkt_timebase = stream->time_base;
        // The threading fields and the picture pool have to be set before avcodec_open2(), which
        // starts the decoder with them.
        context->thread_count = decoderThreadCount();
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        picturePool_.useFor(*context, *decoder);
        result = avcodec_open2(context.get(), decoder, nullptr);
    }
    if (result < 0) {
        logf("could not open the {} decoder of stream {}: {}", decoder->name, stream->index,
             FFMErrorString(result));
        return false;
    }
    decodedFrame_.reset(av_frame_alloc());
    if (!decodedFrame_) {
        return false;
    }
    // Read back after opening, since avcodec_open2() may change the count for a codec that cannot
    // use the threads asked for.
    decoderThreads_.store(std::max(1, context->thread_count));
    // Set last: decode() takes a non-null context to mean that decodedFrame_ is there as well.
    codecContext_ = std::move(context);
    return true;
}

uint64_t FFMMediaTransformer::decoderWorkingSetBytes() const
{
    return workingSetForPictures(pictureBytes_.load(), decoderThreads_.load());
}

void FFMMediaTransformer::noteDecodeError(int code)
{
    // One line for the first error of a run; a damaged file must not flood the log.
    if (decodeErrors_++ == 0) {
        logf("decode error in {} stream: {}", codecContext_->codec ? codecContext_->codec->name : "unknown",
             FFMErrorString(code));
    }
}

void FFMMediaTransformer::receiveFrames(const std::function<void(AVFrame*)>& deliver)
{
    // One packet may release several pictures or none, so frames are taken until the decoder asks
    // for input, is drained or fails.
    for (;;) {
        const int result = avcodec_receive_frame(codecContext_.get(), decodedFrame_.get());
        if (result == AVERROR(EAGAIN)) {
            return;
        }
        if (result == AVERROR_EOF) {
            drained_ = true;
            return;
        }
        if (result < 0) {
            noteDecodeError(result);
            return;
        }
        const AVFrame* frame = decodedFrame_.get();
        // Audio frames have no width and leave the picture size as it was.
        if (frame->width > 0) {
            pictureBytes_.store(pictureBytesOf(frame->format, frame->width, frame->height));
        }
        if (!repeatsGivenPicture(*frame)) {
            // The frame is reused for the next picture, so a callback that keeps it must take a
            // reference of its own.
            deliver(decodedFrame_.get());
        }
        av_frame_unref(decodedFrame_.get());
    }
}

bool FFMMediaTransformer::decodeFirstPicture(const AVPacket* packet, const AVStream* stream,
                                             const std::function<void(AVFrame*)>& deliver)
{
    if (!coldStart_ || !packet) {
        return false;
    }
    // There is one try for each cold start: if the first packet is no key packet, the chance is
    // gone until flush().
    coldStart_ = false;
    if (firstPictureAhead_ && stream && (packet->flags & AV_PKT_FLAG_KEY) &&
        FFMFirstPictureDecoder::helps(*codecContext_) && wantsFirstPictureOfPacket(*packet, *stream) &&
        firstPicture_.open(*stream)) {
        givenAhead_ = firstPicture_.decodeKeyFrame(*packet, deliver);
    }
    return givenAhead_.has_value();
}

bool FFMMediaTransformer::repeatsGivenPicture(const AVFrame& frame)
{
    if (!givenAhead_) {
        return false;
    }
    // With 40 given ahead, frames stamped 36 and 38 are dropped, and 40 is dropped and ends the
    // skipping. If 42 comes without a 40 before it, the skipping ends too, but 42 is delivered.
    // When either stamp is unknown, one frame is dropped as the repeat.
    const int64_t given = *givenAhead_;
    const int64_t stamp = frame.best_effort_timestamp;
    if (given == AV_NOPTS_VALUE || stamp == AV_NOPTS_VALUE || stamp >= given) {
        givenAhead_.reset(); // this one is the given picture or past it: stop skipping after it
        return given == AV_NOPTS_VALUE || stamp == AV_NOPTS_VALUE || stamp == given;
    }
    return true; // before the given picture
}

void FFMMediaTransformer::decode(const AVPacket* packet, const AVStream* stream,
                                 const std::function<void(AVFrame*)>& deliver)
{
    if (!codecContext_ || (drained_ && !packet)) {
        return;
    }
    // The key packet kept back by the previous call goes in first, since the packets after it may
    // refer to its picture.
    if (const FFMPacketPtr held = std::move(heldKeyPacket_)) {
        sendPacket(held.get(), deliver);
    }
    // The caller gets the first picture before the main decoder has worked on the packet. If the
    // packet cannot be held, it is sent at once, and the repeated picture is still dropped.
    if (decodeFirstPicture(packet, stream, deliver) && holdKeyPacket(*packet)) {
        return;
    }
    sendPacket(packet, deliver);
}

bool FFMMediaTransformer::holdKeyPacket(const AVPacket& packet)
{
    FFMPacketPtr held(av_packet_alloc());
    // The caller may reuse its packet once decode() returns, so the held one has its own
    // reference.
    if (!held || av_packet_ref(held.get(), &packet) < 0) {
        return false;
    }
    heldKeyPacket_ = std::move(held);
    return true;
}

void FFMMediaTransformer::sendPacket(const AVPacket* packet, const std::function<void(AVFrame*)>& deliver)
{
    int result = avcodec_send_packet(codecContext_.get(), packet);
    if (result == AVERROR(EAGAIN)) {
        // The decoder wants its output taken first; then it accepts the packet.
        receiveFrames(deliver);
        result = avcodec_send_packet(codecContext_.get(), packet);
    }
    // AVERROR_EOF says that the decoder is already drained, not that the data is damaged.
    if (result < 0 && result != AVERROR_EOF) {
        noteDecodeError(result);
    }
    // Done after an error too, as pictures of earlier packets may still be waiting.
    receiveFrames(deliver);
}

FFMMediaTransformer::FrameList
FFMMediaTransformer::transformedMediaFramesFromAVPacket(const AVPacket* packet, const AVStream* stream,
                                                        AVMSecondsPerClockTicks timeBase)
{
    FrameList frames;
    if (!stream) {
        return frames;
    }
    const bool wasDrained = drained_;
    decode(packet, stream, [&](AVFrame* frame) {
        FrameList made = framesForDecodedFrame(frame, stream, timeBase);
        frames.insert(frames.end(), std::make_move_iterator(made.begin()),
                      std::make_move_iterator(made.end()));
    });
    // True just for the call that finishes draining, so a second null packet does not add the tail
    // again.
    if (!packet && drained_ && !wasDrained) {
        FrameList tail = framesAfterDrain(stream, timeBase);
        frames.insert(frames.end(), std::make_move_iterator(tail.begin()),
                      std::make_move_iterator(tail.end()));
    }
    return frames;
}

void FFMMediaTransformer::decodeAndDisposeOfMediaFramesFromAVPacket(const AVPacket* packet, const AVStream*)
{
    // Without a stream the second decoder is not used, though a packet still ends the cold start.
    decode(packet, nullptr, [](AVFrame*) {});
}

FFMMediaTransformer::FrameList
FFMMediaTransformer::transformedMediaFramesFromDecodedAVFrame(AVFrame*, const AVMTimeRange&)
{
    return {};
}

void FFMMediaTransformer::flush()
{
    if (codecContext_) {
        avcodec_flush_buffers(codecContext_.get());
    }
    // If this stayed set, decode() would ignore the next null packet and the last pictures after a
    // seek would not come out.
    drained_ = false;
    nextTimeStamp_ = 0;
    firstPicture_.close();
    heldKeyPacket_.reset();
    coldStart_ = true;
    givenAhead_.reset();
}

void FFMMediaTransformer::setDiscardsUnreferencedPictures(bool discards)
{
    if (codecContext_ && codecContext_->codec_type == AVMEDIA_TYPE_VIDEO) {
        // No other picture refers to the ones skipped, so the rest still decode correctly.
        codecContext_->skip_frame = discards ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    }
}

std::optional<AVMTimeRange> FFMMediaTransformer::streamTimeRangeOfFrame(const AVFrame* frame,
                                                                        const AVStream* stream,
                                                                        AVMSecondsPerClockTicks timeBase)
{
    int64_t duration = frame->pkt_duration;
    // Without a packet duration the sample count serves: 1024 samples at 48000 Hz in a time base
    // of 1/1000 make 21 ticks. The minimum of one tick below keeps nextTimeStamp_ moving forward.
    if (duration <= 0 && frame->sample_rate > 0 && frame->nb_samples > 0) {
        duration = av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, stream->time_base);
    }
    duration = std::max<int64_t>(duration, 1);
    // A frame without a stamp starts where the previous one ended.
    int64_t start = nextTimeStamp_;
    if (frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        start = frame->best_effort_timestamp - FFMBase::startTimeOfStream(stream);
        if (start < 0) {
            return std::nullopt; // before the stream's start
        }
    }
    nextTimeStamp_ = start + duration;
    const AVMTimeRange range =
            AVMTimeRangeMake(uint64_t(start), uint64_t(duration), FFMBase::timeBaseOfStream(stream));
    return AVMTimeRangeScaledToTimeBase(range, timeBase);
}

} // namespace pellix
