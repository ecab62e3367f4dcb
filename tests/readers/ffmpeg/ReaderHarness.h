// Drives an FFmpeg track reader without a player: a delegate that keeps every frame handed to it
// and asks for the next segment after each one (the fill loop with no limit), and readers that
// report when they reach the end of the file. Every wait is bounded.
#pragma once

#include "base/Dictionary.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMAudioMediaFrame.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMAudioAssetTrackReader.h"
#include "readers/ffmpeg/FFMVideoAssetTrackReader.h"
#include "readers/ffmpeg/FixtureClips.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace pellix::test {

inline constexpr auto kReadTimeout = std::chrono::seconds(60);

// The frame number an ARGB fixture picture carries: its grey level at the centre is the luma
// widened to full range; -1 for a frame that is not ARGB.
inline int frameNumberOfARGBFrame(const std::shared_ptr<AVMMediaFrame>& frame)
{
    const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame);
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    if (!image || !image->pixelBuffer() || image->pixelBuffer()->pixelFormatType() != 32)
        return -1;
    const PixelBuffer& buffer = *image->pixelBuffer();
    const auto* row =
            static_cast<const uint8_t*>(buffer.baseAddress()) + buffer.height() / 2 * buffer.bytesPerRow();
    const int grey = row[buffer.width() / 2 * 4 + 1];
    return frameNumberForLuma(int(std::lround(grey * 219.0 / 255.0 + 16.0)));
}

class CollectingDelegate : public AVMAssetTrackFrameManagementDelegate {
public:
    // Keep reading after each delivery (the fill loop), or only when asked.
    std::atomic<bool> readOn{true};
    std::weak_ptr<AVMAssetTrackReader> reader;
    // Frames handed over, and an end reported, under a seek epoch of the reader before this one are
    // refused, as the playback pipeline refuses what comes of a position the read head has left.
    std::atomic<uint64_t> firstEpoch{0};

    void enqueueFrame(const FrameRef& frame) override { enqueueFrameIntoChannelAtIndex(frame, 0, nullptr); }
    void enqueueFrameIntoChannelAtIndex(const FrameRef& frame, uint64_t channel, EnqueueCompletion) override
    {
        if (auto r = reader.lock(); r && r->deliveryEpoch() < firstEpoch) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            frames_[channel].push_back(frame);
            ++deliveries_;
        }
        changed_.notify_all();
        if (readOn && channel == 0) {
            if (auto r = reader.lock()) {
                r->readNextDataSegment();
            }
        }
    }
    void noteEnd()
    {
        if (auto r = reader.lock(); r && r->deliveryEpoch() < firstEpoch) {
            return; // the end of a position the read head has left
        }
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }
    bool waitForEnd()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kReadTimeout, [&] { return ended_; });
    }
    bool waitForDeliveries(size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kReadTimeout, [&] { return deliveries_ >= count || ended_; }) &&
               deliveries_ >= count;
    }
    std::vector<FrameRef> frames(uint64_t channel = 0) const
    {
        std::lock_guard lock(mutex_);
        auto found = frames_.find(channel);
        return found == frames_.end() ? std::vector<FrameRef>{} : found->second;
    }
    size_t channelCount() const
    {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        frames_.clear();
        deliveries_ = 0;
        ended_ = false;
    }

    void simpleEnqueueFrame(const FrameRef& frame, uint64_t channel, uint64_t*) override
    {
        enqueueFrameIntoChannelAtIndex(frame, channel, nullptr);
    }
    void simpleDequeueFrame(const FrameRef&, uint64_t, uint64_t*, bool) override {}
    void asynchronuslyDequeueFrame(const FrameRef&, uint64_t) override {}
    void asynchronuslyDequeueFrame(const FrameRef&, uint64_t, bool) override {}
    void asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(uint64_t, bool,
                                                                 std::function<void()>) override
    {
    }
    void asynchronuslyDequeueAllFramesFromChannelAtIndex(uint64_t, bool, std::function<void()>) override {}
    uint64_t channelMediaFrameLimit() const override { return UINT64_MAX; }
    void updateChannelMediaFrameLimit(uint64_t) override {}
    uint64_t mediaFramesNeededForSmoothPlayback() const override { return 0; }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, std::vector<FrameRef>> frames_;
    size_t deliveries_ = 0;
    bool ended_ = false;
};

template <class Reader>
class EndReportingReader : public Reader {
public:
    using Reader::Reader;
    std::weak_ptr<CollectingDelegate> collector;
    void outOfFrames() override
    {
        if (auto c = collector.lock()) {
            c->noteEnd();
        }
    }
};

// A composition probed from the file and a configured reader for its first track of the type.
struct ReaderSetup {
    std::shared_ptr<AVMMutableComposition> composition;
    std::shared_ptr<AVMAssetTrack> track;
    std::shared_ptr<CollectingDelegate> delegate;
    std::shared_ptr<FFMAssetTrackReader> reader;
};

inline ReaderSetup makeReader(const std::filesystem::path& clip, uint64_t mediaType,
                              const AVMReaderOptions& options = {}, size_t trackOfType = 0)
{
    ReaderSetup setup;
    setup.composition = FFMAssetFileIOPipeline::assetForMediaFileAtURLFindStreamInfo(clip, true, 2000);
    if (!setup.composition) {
        return setup;
    }
    for (const auto& track : setup.composition->tracks()) {
        if (track->mediaType() == mediaType && trackOfType-- == 0) {
            setup.track = track;
            break;
        }
    }
    setup.delegate = std::make_shared<CollectingDelegate>();
    std::shared_ptr<FFMAssetTrackReader> reader;
    if (mediaType == AVMMediaTypeVideo) {
        auto r = std::make_shared<EndReportingReader<FFMVideoAssetTrackReader>>(setup.track, setup.delegate);
        r->collector = setup.delegate;
        reader = r;
    } else {
        auto r = std::make_shared<EndReportingReader<FFMAudioAssetTrackReader>>(setup.track, setup.delegate);
        r->collector = setup.delegate;
        reader = r;
    }
    setup.delegate->reader = reader;
    reader->configureReaderWithVolumeAtURL(clip, options, nullptr);
    setup.reader = reader;
    return setup;
}

// Reads the whole track through the fill loop; false on timeout.
inline bool readToEnd(ReaderSetup& setup)
{
    setup.reader->readNextDataSegment();
    return setup.delegate->waitForEnd();
}

// Moves the read head with move (given the completion to call), then reads one segment and
// answers the first frame it delivers; null when the move failed or nothing came in time.
inline AVMAssetTrackReader::FrameRef
firstFrameAfterMove(ReaderSetup& setup, const std::function<void(AVMAssetTrackReader::MoveCompletion)>& move)
{
    auto moved = std::make_shared<std::promise<bool>>();
    auto result = moved->get_future();
    setup.delegate->readOn = false;
    // Only the move's own frames, collected from before the move: a move may hand over its first
    // frame before it answers, and a frame of the old position may still be on its way.
    setup.delegate->firstEpoch = setup.reader->readHeadEpoch() + 1;
    setup.delegate->reset();
    move([moved](bool ok) { moved->set_value(ok); });
    if (result.wait_for(kReadTimeout) != std::future_status::ready || !result.get()) {
        return nullptr;
    }
    setup.reader->readNextDataSegment();
    if (!setup.delegate->waitForDeliveries(1)) {
        return nullptr;
    }
    return setup.delegate->frames().front();
}

// The luma of the picture's centre pixel ('2vuy': bytes Cb Y0 Cr Y1).
inline int centreLuma(const AVMMediaFrame& frame)
{
    const auto* video = dynamic_cast<const AVMVideoMediaFrame*>(&frame);
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    if (!image || !image->pixelBuffer()) {
        return -1;
    }
    const PixelBuffer& buffer = *image->pixelBuffer();
    const size_t x = buffer.width() / 2 & ~size_t(1);
    const auto* row =
            static_cast<const uint8_t*>(buffer.baseAddress()) + buffer.height() / 2 * buffer.bytesPerRow();
    return row[x * 2 + 1];
}

} // namespace pellix::test
