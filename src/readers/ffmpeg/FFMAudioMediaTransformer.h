// Audio transformer: resamples each decoded block to the canonical playback word (32-bit float,
// 48000 Hz) and makes one audio frame per channel, so channel k of the stream fills track
// channel k. Describes the stream and the word it delivers for the audio output.
#pragma once

#include "media/audio/AVMAudioChannelPosition.h"
#include "media/model/AVMAtomicProperty.h"
#include "readers/ffmpeg/FFMAudioStreamConversionPipeline.h"
#include "readers/ffmpeg/FFMMediaTransformer.h"

#include <atomic>
#include <vector>

namespace pellix {

class FFMAudioMediaTransformer : public FFMMediaTransformer {
public:
    static constexpr int kPlaybackSampleRate = 48000;

    // A transformer with the stream's decoder; null for a stream that is not audio or cannot be decoded.
    static std::shared_ptr<FFMAudioMediaTransformer> transformerForStream(AVStream* stream);

    // The stream's input description, and the word every delivered frame holds.
    FFMAudioStreamConversionPipeline audioConversionPipeline() const { return pipeline_.get(); }
    void setAudioConversionPipeline(const FFMAudioStreamConversionPipeline& pipeline)
    {
        pipeline_.set(pipeline);
    }
    uint64_t nativeBitRate() const { return nativeBitRate_.load(); }
    uint64_t totalInputChannels() const { return totalInputChannels_.load(); }
    // The position of each channel of the stream by its layout (the default layout for its
    // channel count when the stream states none).
    const std::vector<AVMAudioChannelPosition>& channelPositions() const { return channelPositions_; }

    // One frame per channel of the block, each holding that channel's resampled samples.
    FrameList transformedMediaFramesFromDecodedAVFrame(AVFrame* frame, const AVMTimeRange& range) override;
    // True when the frame has several channels interleaved in its first plane.
    static bool audioDataInFrameIsInterwoven(const AVFrame* frame);

    uint64_t channelCountPerDecodedFrame() const override;
    // The converted word and the native bit rate.
    void addFacts(AVMTrackReaderFacts& facts) const override;
    void flush() override;

protected:
    FFMAudioMediaTransformer();

public:
    ~FFMAudioMediaTransformer() override;

protected:
    FrameList framesForDecodedFrame(AVFrame* frame, const AVStream* stream,
                                    AVMSecondsPerClockTicks timeBase) override;
    FrameList framesAfterDrain(const AVStream* stream, AVMSecondsPerClockTicks timeBase) override;

private:
    // A resampler for the frame's layout, rate and format, remade when any of them changes.
    bool prepareResampler(const AVFrame* frame);
    // Samples out of the resampler (input null: its tail) as one frame per channel.
    FrameList resampledChannelFrames(const AVFrame* input, const AVMTimeRange& range);

    AVMAtomicProperty<FFMAudioStreamConversionPipeline> pipeline_;
    std::atomic<uint64_t> nativeBitRate_{0};
    std::atomic<uint64_t> totalInputChannels_{0};
    std::vector<AVMAudioChannelPosition> channelPositions_; // set once, before the transformer is shared

    FFMResampleContextPtr resampler_;
    AVChannelLayout resamplerLayout_{};
    int resamplerRate_ = 0;
    int resamplerFormat_ = AV_SAMPLE_FMT_NONE;
    bool loggedResampleFailure_ = false;
    AVMTimeRange lastRange_;
};

} // namespace pellix
