/*
 * Decodes an audio stream and resamples each block to planar float at the playback rate, giving
 * one frame per channel. The resampler is built from the first decoded frame and rebuilt when the
 * rate, sample format or layout changes. Each block's time range is remembered, so that the
 * samples still held by the resampler at the end of the stream can be placed right after the last
 * block. A flush discards both the resampler and that range.
 */
#include "readers/ffmpeg/FFMAudioMediaTransformer.h"

#include "base/Log.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "readers/ffmpeg/FFMBase.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace pellix {

namespace {

// The canonical playback word: native 32-bit float, no padding.
constexpr AVMAudioWordBasicDescription kPlaybackWord{1, 0, 4, 0};
// Planar output gives each channel its own buffer, which can then become a frame without being
// pulled apart.
constexpr AVSampleFormat kPlaybackSampleFormat = AV_SAMPLE_FMT_FLTP;

// Returns a layout the resampler can work with: a copy of the given one, or the default for its
// channel count when the order is unspecified, the layout is invalid or the copy fails. Two
// unspecified channels become stereo, and a count of 0 becomes one channel. The caller owns the
// result and must uninit it.
AVChannelLayout orderedLayout(const AVChannelLayout& layout)
{
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&layout) == 0) {
        av_channel_layout_default(&result, std::max(layout.nb_channels, 1));
    } else if (av_channel_layout_copy(&result, &layout) < 0) {
        av_channel_layout_default(&result, std::max(layout.nb_channels, 1));
    }
    return result;
}

AVMAudioChannelPosition positionOf(AVChannel channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
        return AVMAudioChannelPosition::FrontLeft;
    case AV_CHAN_FRONT_RIGHT:
        return AVMAudioChannelPosition::FrontRight;
    case AV_CHAN_FRONT_CENTER:
        return AVMAudioChannelPosition::FrontCenter;
    case AV_CHAN_LOW_FREQUENCY:
        return AVMAudioChannelPosition::LowFrequency;
    case AV_CHAN_BACK_LEFT:
        return AVMAudioChannelPosition::BackLeft;
    case AV_CHAN_BACK_RIGHT:
        return AVMAudioChannelPosition::BackRight;
    case AV_CHAN_BACK_CENTER:
        return AVMAudioChannelPosition::BackCenter;
    case AV_CHAN_SIDE_LEFT:
        return AVMAudioChannelPosition::SideLeft;
    case AV_CHAN_SIDE_RIGHT:
        return AVMAudioChannelPosition::SideRight;
    // Channels without a position of their own here, such as the top ones, are reported as Mono.
    default:
        return AVMAudioChannelPosition::Mono;
    }
}

// Entries follow the layout's channel order, the same order in which resampledChannelFrames emits
// its frames, so index i describes frame i as long as the decoder keeps the stream's layout.
std::vector<AVMAudioChannelPosition> positionsOf(const AVChannelLayout& streamLayout)
{
    AVChannelLayout layout = orderedLayout(streamLayout);
    std::vector<AVMAudioChannelPosition> positions;
    positions.reserve(size_t(std::max(layout.nb_channels, 0)));
    for (int i = 0; i < layout.nb_channels; ++i) {
        positions.push_back(positionOf(av_channel_layout_channel_from_index(&layout, unsigned(i))));
    }
    av_channel_layout_uninit(&layout);
    return positions;
}

} // namespace

FFMAudioMediaTransformer::FFMAudioMediaTransformer()
{
    pipeline_.set(FFMBase::emptyAudioStreamConversionPipeline());
}

FFMAudioMediaTransformer::~FFMAudioMediaTransformer()
{
    av_channel_layout_uninit(&resamplerLayout_);
}

// Gives null for a stream that is not audio or whose decoder does not open, so a transformer that
// is returned has an open decoder.
std::shared_ptr<FFMAudioMediaTransformer> FFMAudioMediaTransformer::transformerForStream(AVStream* stream)
{
    if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return nullptr;
    }
    std::shared_ptr<FFMAudioMediaTransformer> transformer(new FFMAudioMediaTransformer());
    if (!transformer->openDecoderForStream(stream)) {
        return nullptr;
    }
    FFMAudioStreamConversionPipeline pipeline;
    pipeline.ffmpegInputStreamDescription =
            FFMBase::basicFFmpegAudioStreamDescriptionFromAVCodecContext(stream->codecpar);
    // The resampler does the conversion: every channel leaves as the playback word.
    pipeline.audioConversionDescription = {nullptr, kPlaybackWord};
    transformer->setAudioConversionPipeline(pipeline);
    // Negative values are raised to 0 first, since a cast to unsigned would turn them into huge
    // ones.
    transformer->nativeBitRate_.store(uint64_t(std::max<int64_t>(stream->codecpar->bit_rate, 0)));
    transformer->totalInputChannels_.store(uint64_t(std::max(stream->codecpar->ch_layout.nb_channels, 0)));
    // Taken from the stream's parameters, so addFacts can report the positions before a frame is
    // decoded.
    transformer->channelPositions_ = positionsOf(stream->codecpar->ch_layout);
    return transformer;
}

// A single channel is never interwoven: packed and planar samples then lie in memory the same way.
bool FFMAudioMediaTransformer::audioDataInFrameIsInterwoven(const AVFrame* frame)
{
    if (!frame || frame->ch_layout.nb_channels <= 1) {
        return false;
    }
    return av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format)) == 0;
}

// Keeps the current resampler while the input stays the same, because it carries samples from
// block to block. A change of rate, format or layout builds a new one, and what the old one held
// is dropped.
bool FFMAudioMediaTransformer::prepareResampler(const AVFrame* frame)
{
    AVChannelLayout layout = orderedLayout(frame->ch_layout);
    const bool same = resampler_ && resamplerRate_ == frame->sample_rate &&
                      resamplerFormat_ == frame->format &&
                      av_channel_layout_compare(&layout, &resamplerLayout_) == 0;
    if (same) {
        av_channel_layout_uninit(&layout);
        return true;
    }
    resampler_.reset();
    av_channel_layout_uninit(&resamplerLayout_);
    // The member takes over the copy made above, so the local one must not be uninited from here
    // on; the next change or the destructor releases it.
    resamplerLayout_ = layout;
    resamplerRate_ = frame->sample_rate;
    resamplerFormat_ = frame->format;
    SwrContext* context = nullptr;
    // The same layout goes in and out, so channels are neither mixed nor reordered; only the rate
    // and the sample format change.
    int result = swr_alloc_set_opts2(&context, &resamplerLayout_, kPlaybackSampleFormat, kPlaybackSampleRate,
                                     &resamplerLayout_, static_cast<AVSampleFormat>(frame->format),
                                     frame->sample_rate, 0, nullptr);
    // Owned before the result is checked, so a context that fails to initialise is freed on
    // return. resampler_ then stays empty and the next frame tries again, with the failure logged
    // only once.
    FFMResampleContextPtr owned(context);
    if (result >= 0) {
        result = swr_init(owned.get());
    }
    if (result < 0) {
        if (!loggedResampleFailure_) {
            loggedResampleFailure_ = true;
            logf("could not resample {}-channel audio at {} Hz: {}", resamplerLayout_.nb_channels,
                 frame->sample_rate, FFMErrorString(result));
        }
        return false;
    }
    resampler_ = std::move(owned);
    return true;
}

// A null input drains: no samples go in and only what the resampler has buffered comes out. All
// channel frames of a call share the same range.
FFMMediaTransformer::FrameList FFMAudioMediaTransformer::resampledChannelFrames(const AVFrame* input,
                                                                                const AVMTimeRange& range)
{
    if (!resampler_) {
        return {};
    }
    const int channels = resamplerLayout_.nb_channels;
    const int inputSamples = input ? input->nb_samples : 0;
    // An upper bound that includes samples buffered by earlier calls, so it can exceed what this
    // input alone would give. The number really written is known only after the conversion.
    const int capacity = swr_get_out_samples(resampler_.get(), inputSamples);
    if (channels <= 0 || capacity <= 0) {
        return {};
    }
    std::vector<std::unique_ptr<uint8_t[]>> buffers;
    std::vector<uint8_t*> planes;
    for (int c = 0; c < channels; ++c) {
        buffers.push_back(std::make_unique<uint8_t[]>(size_t(capacity) * sizeof(float)));
        planes.push_back(buffers.back().get());
    }
    const int produced =
            swr_convert(resampler_.get(), planes.data(), capacity,
                        input ? const_cast<const uint8_t**>(input->extended_data) : nullptr, inputSamples);
    // Zero is normal: a short input may be buffered whole and come out with a later block. Only a
    // negative result is an error.
    if (produced <= 0) {
        if (produced < 0 && !loggedResampleFailure_) {
            loggedResampleFailure_ = true;
            logf("audio resampling failed: {}", FFMErrorString(produced));
        }
        return {};
    }
    FrameList frames;
    for (int c = 0; c < channels; ++c) {
        // The buffer was sized for the capacity, so the frame is told the samples produced.
        // Ownership moves to the frame, and the pointers in planes are not used again.
        auto frame = AVMAudioMediaFrame::audioMediaFrameWithTimeRange(range, std::move(buffers[size_t(c)]),
                                                                      sizeof(float), uint64_t(produced));
        if (frame) {
            frame->setSampleRate(kPlaybackSampleRate);
            frames.push_back(std::move(frame));
        }
    }
    return frames;
}

FFMMediaTransformer::FrameList
FFMAudioMediaTransformer::transformedMediaFramesFromDecodedAVFrame(AVFrame* frame, const AVMTimeRange& range)
{
    // Empty blocks and those without a rate are turned away before prepareResampler, so they
    // cannot replace a working resampler.
    if (!frame || frame->nb_samples <= 0 || frame->sample_rate <= 0 || !prepareResampler(frame)) {
        return {};
    }
    return resampledChannelFrames(frame, range);
}

FFMMediaTransformer::FrameList
FFMAudioMediaTransformer::framesForDecodedFrame(AVFrame* frame, const AVStream* stream,
                                                AVMSecondsPerClockTicks timeBase)
{
    const auto range = streamTimeRangeOfFrame(frame, stream, timeBase);
    if (!range) {
        return {};
    }
    // Remembered before the conversion, so the range is kept even if this block yields no samples
    // yet.
    lastRange_ = *range;
    return transformedMediaFramesFromDecodedAVFrame(frame, *range);
}

FFMMediaTransformer::FrameList FFMAudioMediaTransformer::framesAfterDrain(const AVStream*,
                                                                          AVMSecondsPerClockTicks)
{
    // What the resampler still holds follows the last block.
    const AVMTimeRange tail =
            AVMTimeRangeMake(lastRange_.start + lastRange_.duration, 1, lastRange_.timeBase);
    return resampledChannelFrames(nullptr, tail);
}

uint64_t FFMAudioMediaTransformer::channelCountPerDecodedFrame() const
{
    // The layout of the decoded frames wins over the count the stream declared, which serves until
    // the first one arrives. The result is at least 1.
    if (resamplerLayout_.nb_channels > 0) {
        return uint64_t(resamplerLayout_.nb_channels);
    }
    return std::max<uint64_t>(totalInputChannels(), 1);
}

void FFMAudioMediaTransformer::flush()
{
    // The layout, rate and format are kept, but the empty resampler_ makes prepareResampler build
    // a new one for the next frame.
    FFMMediaTransformer::flush();
    resampler_.reset(); // drops the samples buffered before the move
    lastRange_ = {};
}

void FFMAudioMediaTransformer::addFacts(AVMTrackReaderFacts& facts) const
{
    // The word comes from the pipeline set at creation, so players are told the converted format,
    // while the bit rate is that of the stream.
    facts.audioWord = audioConversionPipeline().audioConversionDescription.convertedWordDescription;
    facts.nativeBitRate = nativeBitRate();
    facts.audioChannelPositions = channelPositions_;
}

} // namespace pellix
