// Joins one track's reader to the track's channels: decoded frames come in through it and go into
// the channel buffers, and every insertion or removal that leaves a channel below the channel frame
// limit asks the reader for the next segment, which keeps each buffer filled to the limit. Frames
// whose payload is counted in bytes (pictures) are also capped by the track's frame byte budget.
// A load's colour correction is applied here, and only here: to every picture on its way into a
// channel, whichever reader decoded it.
#pragma once

#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/io/AVMColorCorrecting.h"
#include "media/model/AVMAssetTrackChannel.h"
#include "media/model/AVMAtomicProperty.h"
#include "media/model/AVMNotFound.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace pellix {

class AVMAssetTrack;

class AVMAssetTrackIOPipeline : public AVMAssetTrackFrameManagementDelegate,
                                public std::enable_shared_from_this<AVMAssetTrackIOPipeline> {
public:
    AVMAssetTrackIOPipeline();
    ~AVMAssetTrackIOPipeline() override;
    AVMAssetTrackIOPipeline(const AVMAssetTrackIOPipeline&) = delete;
    AVMAssetTrackIOPipeline& operator=(const AVMAssetTrackIOPipeline&) = delete;

    // A pipeline of class Self for the track with its preferred reader; no frame limit.
    template <class Self = AVMAssetTrackIOPipeline>
    static std::shared_ptr<Self> trackPipelineForAssetTrack(const std::shared_ptr<AVMAssetTrack>& track)
    {
        auto pipeline = std::make_shared<Self>();
        pipeline->adoptPreferredReaderForTrack(track);
        return pipeline;
    }
    // Sets the track and a reader from preferredAssetTrackReaderInstanceForMediaType, delegating to this.
    void adoptPreferredReaderForTrack(const std::shared_ptr<AVMAssetTrack>& track);

    // The reader this pipeline class prefers for the media type (the base reader here).
    virtual std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const;
    // A new, unconfigured reader for the track (the base reader here, whatever the type).
    virtual std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate);

    std::shared_ptr<AVMAssetTrack> assetTrack() const { return assetTrack_.get().lock(); }
    void setAssetTrack(const std::shared_ptr<AVMAssetTrack>& track) { assetTrack_.set(track); }
    std::shared_ptr<AVMAssetTrackReader> trackReader() const { return trackReader_.get(); }
    void setTrackReader(std::shared_ptr<AVMAssetTrackReader> reader) { trackReader_.set(std::move(reader)); }

    // The channel registered under the index, or null.
    std::shared_ptr<AVMAssetTrackChannel> trackChannelAtIndex(uint64_t index) const;
    // The id of the first registry entry holding the channel, or not-found.
    uint64_t indexOfTrackChannel(const std::shared_ptr<AVMAssetTrackChannel>& channel) const;

    void simpleEnqueueFrame(const FrameRef& frame, uint64_t channel,
                            uint64_t* enqueuedFramesAfterInsert) override;
    void simpleDequeueFrame(const FrameRef& frame, uint64_t channel, uint64_t* enqueuedFramesAfterRemoval,
                            bool readNextFrame) override;
    void enqueueFrame(const FrameRef& frame) override;
    void enqueueFrameIntoChannelAtIndex(const FrameRef& frame, uint64_t channelIndex,
                                        EnqueueCompletion completion) override;
    void asynchronuslyDequeueFrame(const FrameRef& frame, uint64_t channelIndex) override;
    void asynchronuslyDequeueFrame(const FrameRef& frame, uint64_t channelIndex, bool readNextFrame) override;
    void asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(uint64_t channelIndex, bool readNextFrame,
                                                                 std::function<void()> completion) override;
    void asynchronuslyDequeueAllFramesFromChannelAtIndex(uint64_t channelIndex, bool readNextFrame,
                                                         std::function<void()> completion) override;
    // The frame limit, lowered so that the frames buffered ahead stay within their part of the
    // byte budget (once a frame has shown how many bytes a picture holds).
    uint64_t channelMediaFrameLimit() const override;
    void updateChannelMediaFrameLimit(uint64_t limit) override { limit_.store(limit); }
    // This track's share of its clip's frame byte budget (the whole budget by default); 0: no cap.
    // What the reader's decoder holds comes off it first (half of it at most), and the rest holds at
    // most half a second of the track's pictures (once their size is known); of that, three quarters
    // are for the frames buffered ahead and a quarter for the frames shown most recently.
    uint64_t frameByteBudget() const { return byteBudget_.load(); }
    uint64_t aheadFrameByteBudget() const;
    uint64_t recentlyShownFrameByteBudget() const;
    void setFrameByteBudget(uint64_t bytes) { byteBudget_.store(bytes); }
    // For the start of play: the channel may hold `frames` frames, beyond the half-second bound
    // and as far as the ahead part of the whole share goes, where the reader decodes frames side
    // by side (it hands them over in bursts as wide as its workers, and a busy machine stretches
    // every decode, so the first second has to be in hand before the clock starts); 0 ends it.
    // Raising it asks the reader for more.
    void holdFramesForStart(uint64_t frames);
    // The bytes of the largest picture buffered so far; 0 before the first.
    uint64_t bytesPerBufferedFrame() const { return frameBytes_.load(); }
    uint64_t mediaFramesNeededForSmoothPlayback() const override { return 0; }
    bool channelsHaveRoomForNextSegment() const override;
    // A picture decoded beside others is colour-corrected on its decoding thread.
    void pictureDecoded(const FrameRef& frame) override { correctColors(frame); }

    // The colour correction every picture gets before it enters its channel; null (the default)
    // leaves pictures as the reader made them. Set before the reader is first asked for a segment.
    std::shared_ptr<const AVMColorCorrecting> colorCorrection() const { return colorCorrection_.get(); }
    void setColorCorrection(std::shared_ptr<const AVMColorCorrecting> correction)
    {
        colorCorrection_.set(std::move(correction));
    }

private:
    // Asks the reader for the next segment when the count is below the limit.
    void readMoreIfBelow(uint64_t count) const;
    void requestNextSegment() const;
    // Admits a frame at insertion only while no read-head move began after it was decoded.
    AVMAssetTrackChannel::Admission admissionForDelivery() const;
    void noteInFlight(uint64_t channelIndex, int delta);
    void noteFrameBytes(const FrameRef& frame);
    // Corrects the picture of a video frame in place, walked by its pixel format, once (on its
    // decoding thread when it was decoded beside others, else on its way into the channel).
    void correctColors(const FrameRef& frame) const;
    // The share for pictures held: the budget less the decoder, bounded by half a second of pictures.
    uint64_t budgetForFrames() const;

    AVMAtomicProperty<std::weak_ptr<AVMAssetTrack>> assetTrack_;
    AVMAtomicProperty<std::shared_ptr<AVMAssetTrackReader>> trackReader_;
    AVMAtomicProperty<std::shared_ptr<const AVMColorCorrecting>> colorCorrection_;
    std::atomic<uint64_t> limit_{kAVMNotFound};
    std::atomic<uint64_t> byteBudget_;
    std::atomic<uint64_t> frameBytes_{0};
    std::atomic<uint64_t> startHold_{0};
    // Frames handed to a channel whose insertion has not completed yet, per channel index.
    mutable std::mutex inFlightMutex_;
    std::map<uint64_t, uint64_t> inFlight_;
};

} // namespace pellix
