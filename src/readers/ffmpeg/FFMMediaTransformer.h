// Turns the packets of one stream into media frames: owns the stream's decoder, feeds it packets
// (a null packet drains it at the end of the file), works out each decoded frame's time range and
// lets the subclass make the frames. Used from one reader's read queue only.
#pragma once

#include "media/io/AVMTrackReaderFacts.h"
#include "media/model/AVMMediaFrame.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "media/time/AVMTimeRange.h"
#include "readers/ffmpeg/FFMFirstPictureDecoder.h"
#include "readers/ffmpeg/FFMPicturePool.h"
#include "readers/ffmpeg/FFMResources.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class FFMMediaTransformer {
public:
    using FrameRef = std::shared_ptr<AVMMediaFrame>;
    using FrameList = std::vector<FrameRef>;
    // Asked with a decoded frame's position [first, end) (video: frame numbers) before the frame
    // is made into media frames; false drops it unconverted.
    using PositionGate = std::function<bool(int64_t first, int64_t end)>;

    virtual ~FFMMediaTransformer();
    FFMMediaTransformer(const FFMMediaTransformer&) = delete;
    FFMMediaTransformer& operator=(const FFMMediaTransformer&) = delete;

    // The audio or video transformer for the stream with default settings; null for other
    // streams, for a stream without a decoder, or when nothing can be made of its pictures.
    static std::shared_ptr<FFMMediaTransformer> transformerForStream(AVStream* stream);

    // Decodes the packet (null: drain the decoder at the end of the stream) and returns the media
    // frames of everything the decoder gave back; empty when it gave nothing (yet).
    FrameList transformedMediaFramesFromAVPacket(const AVPacket* packet, const AVStream* stream,
                                                 AVMSecondsPerClockTicks timeBase);
    // Decodes the packet and throws the result away.
    void decodeAndDisposeOfMediaFramesFromAVPacket(const AVPacket* packet, const AVStream* stream);
    // The frames for one decoded frame with its range; none in the base.
    virtual FrameList transformedMediaFramesFromDecodedAVFrame(AVFrame* frame, const AVMTimeRange& range);

    // How many frames (one per channel) each decoded frame becomes; lists hold them in runs of it.
    virtual uint64_t channelCountPerDecodedFrame() const { return 1; }

    // Set on the thread that decodes; an empty gate admits everything. The preview answers as the
    // gate would, without counting as the gate's answer for a decoded frame.
    void setPositionGate(PositionGate gate, PositionGate preview = {})
    {
        positionGate_ = std::move(gate);
        positionPreview_ = std::move(preview);
    }
    // Adds what this transformer knows of the frames it makes (the audio word...); nothing here.
    virtual void addFacts(AVMTrackReaderFacts&) const {}

    // Whether a cold start may hand out its key frame's picture ahead of the threaded decoder
    // (reads for playback); synchronous reads keep the decoder's own pace, packet for picture.
    void setFirstPictureAhead(bool allowed) { firstPictureAhead_ = allowed; }
    // Forgets everything decoded before a read-head move.
    virtual void flush();
    // While set, a video decoder leaves out the pictures no other picture refers to: on the way to
    // a sought frame they would only be dropped.
    void setDiscardsUnreferencedPictures(bool discards);
    // An estimate of the bytes of decoded pictures the decoder holds while it works: its reference
    // pictures and one and a half per decoding thread; 0 before the first picture (and for audio).
    uint64_t decoderWorkingSetBytes() const;
    // True once the decoder has given back its last frame after a drain.
    bool decoderDrained() const { return drained_; }
    AVCodecContext* codecContext() const { return codecContext_.get(); }

protected:
    FFMMediaTransformer() = default;

    // Opens a decoder for the stream; false (with a log line) when there is none or it fails.
    bool openDecoderForStream(const AVStream* stream);
    // The frames for one decoded frame of the stream; the time range is the subclass's choice.
    virtual FrameList framesForDecodedFrame(AVFrame* frame, const AVStream* stream,
                                            AVMSecondsPerClockTicks timeBase) = 0;
    // Whether the gate admits the position (always, with no gate).
    bool admitsPosition(int64_t first, int64_t end) const
    {
        return !positionGate_ || positionGate_(first, end);
    }
    // Whether the first picture after a cold start, beginning with this packet, is one the reader
    // wants shown (so a quick single-threaded decode of it is worth its cost); no here.
    virtual bool wantsFirstPictureOfPacket(const AVPacket&, const AVStream&) const { return false; }
    // What the gate would answer for the position; nothing is noted.
    bool wouldAdmitPosition(int64_t first, int64_t end) const
    {
        return !positionPreview_ || positionPreview_(first, end);
    }
    // Frames still held after the decoder was drained (resampler tails); none here.
    virtual FrameList framesAfterDrain(const AVStream*, AVMSecondsPerClockTicks) { return {}; }

    // The range of a decoded frame in stream ticks from the stream start (start, duration),
    // rescaled to the time base; nothing for a frame before the stream start.
    std::optional<AVMTimeRange> streamTimeRangeOfFrame(const AVFrame* frame, const AVStream* stream,
                                                       AVMSecondsPerClockTicks timeBase);

private:
    void decode(const AVPacket* packet, const AVStream* stream, const std::function<void(AVFrame*)>& deliver);
    // Whether the cold start's key frame picture was given ahead for this packet.
    bool decodeFirstPicture(const AVPacket* packet, const AVStream* stream,
                            const std::function<void(AVFrame*)>& deliver);
    // Keeps the packet for the threaded decoder; false when it cannot be kept.
    bool holdKeyPacket(const AVPacket& packet);
    void sendPacket(const AVPacket* packet, const std::function<void(AVFrame*)>& deliver);
    void receiveFrames(const std::function<void(AVFrame*)>& deliver);
    void noteDecodeError(int code);

    FFMPicturePool picturePool_; // before the decoder: it outlives it
    FFMCodecContextPtr codecContext_;
    FFMFramePtr decodedFrame_;
    std::atomic<uint64_t> pictureBytes_{0};
    std::atomic<int> decoderThreads_{1};
    PositionGate positionGate_;
    PositionGate positionPreview_;
    bool drained_ = false;
    uint64_t decodeErrors_ = 0;
    // After a cold start: the key frame's picture given ahead of the threaded decoder, which drops
    // its own pictures up to that one (by time stamp; without one, its first picture).
    FFMFirstPictureDecoder firstPicture_;
    bool coldStart_ = true;
    bool firstPictureAhead_ = false;
    std::optional<int64_t> givenAhead_;
    // The packet of the picture given ahead, sent to the threaded decoder with the next packet (or
    // the drain): the picture goes out at once instead of after the decoder has decoded it again.
    FFMPacketPtr heldKeyPacket_;
    // The threaded decoder's picture repeats one given ahead (the first such ends the skipping).
    bool repeatsGivenPicture(const AVFrame& frame);
    // The end of the last frame, in stream ticks from the start: where a frame without a time stamp goes.
    int64_t nextTimeStamp_ = 0;
};

} // namespace pellix
