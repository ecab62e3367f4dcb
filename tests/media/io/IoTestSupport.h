// Readers and pipelines for the reader framework tests: a reader that only counts the segment
// requests it gets, and a synthetic decoder that makes one frame per channel and segment.
#pragma once

#include "media/image/AVMImage.h"
#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/model/ModelTestSupport.h"
#include "media/time/AVMMediaType.h"

#include <atomic>
#include <functional>
#include <memory>

namespace pellix::test {

// Counts requests instead of decoding.
class CountingReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
    void readNextDataSegment() override { ++requests; }
    size_t decodingWorkers() const override { return workers; }
    std::atomic<int> requests{0};
    size_t workers = 1;
};

class CountingPipeline : public AVMAssetTrackIOPipeline {
public:
    std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t) const override
    {
        return std::make_shared<CountingReader>();
    }
};

// Frame i of the source starts at tick i x 24 of {1, 600} (25 frames per second). Each segment is
// one frame for every channel of the track.
class SyntheticReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;

    static constexpr uint64_t kTicksPerFrame = 24;

    uint64_t sourceFrames = UINT64_MAX;
    // Ticks each frame lasts (video readers stamp frame i as tick i, lasting one tick).
    uint64_t ticksPerFrame = kTicksPerFrame;
    // When set, video frames carry the image it makes for the frame index.
    std::function<std::shared_ptr<AVMImage>(uint64_t)> imageForFrame;
    // Runs on the read queue before a segment's frames are handed over, with the frame index.
    std::function<void(uint64_t)> beforeDelivery;
    // Frames it leaves out (hands over the next one instead), asked on the read queue.
    std::function<bool(uint64_t)> leavesOut;
    // The largest count any insertion reported, and the segments decoded.
    std::shared_ptr<std::atomic<uint64_t>> largestCount = std::make_shared<std::atomic<uint64_t>>(0);
    std::atomic<uint64_t> segments{0};
    std::atomic<int> configurations{0};
    std::filesystem::path configuredURL;
    std::optional<Dictionary> configuredOptions;

    void configureReaderWithVolumeAtURL(const std::filesystem::path& url, const AVMReaderOptions& options,
                                        std::function<void()> completion) override
    {
        configuredURL = url;
        if (options.settings) {
            configuredOptions = *options.settings;
        }
        ++configurations;
        AVMAssetTrackReader::configureReaderWithVolumeAtURL(url, options, std::move(completion));
    }

    // Returns once every task queued on the read queue so far has run.
    void finishQueuedReads()
    {
        await<bool>([&](std::function<void(bool)> done) { readQueue->async([done] { done(true); }); });
    }

    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override
    {
        setRepositioningReadHead(true);
        readQueue->async([this, frameIndex, completion] {
            position_ = frameIndex;
            setRepositioningReadHead(false);
            completion(ErrorStatus::success());
        });
    }

protected:
    void decodeNextDataSegment() override
    {
        auto delegate = frameManagementDelegate();
        auto track = assetTrack();
        if (!delegate || !track || position_ >= sourceFrames) {
            return;
        }
        uint64_t index = position_++;
        while (leavesOut && leavesOut(index) && position_ < sourceFrames) {
            index = position_++;
        }
        ++segments;
        if (beforeDelivery) {
            beforeDelivery(index);
        }
        const AVMTimeRange range =
                AVMTimeRangeMake(index * ticksPerFrame, ticksPerFrame, AVMTimeBaseMake(1, 600));
        for (const auto& entry : track->channelRegistry()) {
            FrameRef frame;
            if (track->mediaType() == AVMMediaTypeAudio) {
                frame = AVMAudioMediaFrame::audioMediaFrameWithTimeRange(range, nullptr, 4, 0);
            } else if (imageForFrame) {
                frame = AVMVideoMediaFrame::videoMediaFrameWithImage(imageForFrame(index), range);
            } else {
                frame = AVMVideoMediaFrame::mediaObjectWithTimeRange(range);
            }
            delegate->enqueueFrameIntoChannelAtIndex(
                    frame, static_cast<uint64_t>(entry.first),
                    [largest = largestCount](uint64_t count, const FrameRef&) {
                        uint64_t seen = largest->load();
                        while (count > seen && !largest->compare_exchange_weak(seen, count)) {}
                    });
        }
    }

private:
    uint64_t position_ = 0; // read queue only
};

class SyntheticPipeline : public AVMAssetTrackIOPipeline {
public:
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override
    {
        return std::make_shared<SyntheticReader>(track, delegate);
    }
};

class SyntheticFilePipeline : public AVMAssetFileIOPipeline {
public:
    std::shared_ptr<AVMAssetTrackIOPipeline> trackIOPipelineStub() const override
    {
        return std::make_shared<SyntheticPipeline>();
    }
    std::shared_ptr<AVMAssetTrackIOPipeline> defaultTrackIOPipeline() const override
    {
        return std::make_shared<SyntheticPipeline>();
    }
};

inline std::shared_ptr<SyntheticReader>
syntheticReaderOf(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline)
{
    return std::dynamic_pointer_cast<SyntheticReader>(pipeline->trackReader());
}

// The track pipelines the class builder makes for the tracks, waited for.
inline AVMAssetIOPipeline::TrackPipelines
buildSynthetic(const AVMAssetFileIOPipeline::TrackList& tracks,
               AVMAssetFileIOPipeline::Options options = std::nullopt)
{
    using Pipelines = AVMAssetIOPipeline::TrackPipelines;
    return await<Pipelines>([&](std::function<void(Pipelines)> done) {
        AVMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<SyntheticFilePipeline>(
                tracks, "/clips/A001.mov", options, done);
    });
}

} // namespace pellix::test
