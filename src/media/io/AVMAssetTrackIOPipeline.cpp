/*
 * Stands between a track's reader and the channels that hold its decoded frames. A delivered frame
 * has its size noted and its colours corrected, then goes into a channel; the resulting count
 * decides whether the reader is asked for another segment, so insertions keep reading going until
 * the limit is reached, and removals can restart it. The limit is recomputed at each question from
 * the frame count limit, the byte budget, the decoder's memory and the largest frame seen. Sizes,
 * limits and the start hold are atomics, while the counts of frames handed over but not yet
 * inserted have their own mutex.
 */
#include "media/io/AVMAssetTrackIOPipeline.h"

#include "media/image/AVMImage.h"
#include "media/io/AVMFrameByteBudget.h"
#include "media/model/AVMAssetTrack.h"
#include "media/model/AVMVideoMediaFrame.h"

#include <algorithm>

namespace pellix {

// Starts with the budget of the whole clip; the file pipeline's class builder later replaces it
// with a share per video track.
AVMAssetTrackIOPipeline::AVMAssetTrackIOPipeline() : byteBudget_(AVMClipFrameByteBudget()) {}
AVMAssetTrackIOPipeline::~AVMAssetTrackIOPipeline() = default;

void AVMAssetTrackIOPipeline::adoptPreferredReaderForTrack(const std::shared_ptr<AVMAssetTrack>& track)
{
    auto reader = preferredAssetTrackReaderInstanceForMediaType(track ? track->mediaType() : 0);
    if (reader) {
        reader->setAssetTrack(track);
        // The delegate is null unless a shared_ptr already owns this pipeline, so this cannot be
        // called from a constructor.
        reader->setFrameManagementDelegate(weak_from_this().lock());
    }
    setTrackReader(std::move(reader));
    setAssetTrack(track);
}

std::shared_ptr<AVMAssetTrackReader>
AVMAssetTrackIOPipeline::preferredAssetTrackReaderInstanceForMediaType(uint64_t) const
{
    return std::make_shared<AVMAssetTrackReader>();
}

std::shared_ptr<AVMAssetTrackReader> AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(
        uint64_t, const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    return std::make_shared<AVMAssetTrackReader>(track, delegate);
}

std::shared_ptr<AVMAssetTrackChannel> AVMAssetTrackIOPipeline::trackChannelAtIndex(uint64_t index) const
{
    auto track = assetTrack();
    // Larger values are refused before the cast to a signed id.
    if (!track || index > kAVMNotFound) {
        return nullptr;
    }
    return track->channelWithId(static_cast<int64_t>(index));
}

uint64_t
AVMAssetTrackIOPipeline::indexOfTrackChannel(const std::shared_ptr<AVMAssetTrackChannel>& channel) const
{
    auto track = assetTrack();
    if (!track || !channel) {
        return kAVMNotFound;
    }
    for (const auto& [id, registered] : track->channelRegistry()) {
        if (registered == channel) {
            return static_cast<uint64_t>(id);
        }
    }
    return kAVMNotFound;
}

namespace {

// The budget less what the decoder holds. The budget bounds the pictures held, not the decoder's
// threads: however many threads a large picture's decoder runs, half the budget stays for frames.
uint64_t budgetLessDecoder(uint64_t budget, const std::shared_ptr<AVMAssetTrackReader>& reader)
{
    const uint64_t decoder = reader ? reader->decoderWorkingSetBytes() : 0;
    // Capping the deduction at half also keeps the subtraction from wrapping. Of a budget of 800,
    // a decoder holding 300 leaves 500, and one holding 700 leaves 400.
    return budget - std::min(decoder, budget / 2);
}

} // namespace

uint64_t AVMAssetTrackIOPipeline::budgetForFrames() const
{
    const uint64_t share = budgetLessDecoder(byteBudget_.load(), trackReader());
    const auto track = assetTrack();
    if (!track) {
        return share;
    }
    const AVMFramesPerSeconds rate = track->naturalFrameRate();
    return AVMFrameByteBudgetForPictures(share, frameBytes_.load(), rate.frames, rate.realSeconds);
}

uint64_t AVMAssetTrackIOPipeline::aheadFrameByteBudget() const
{
    return AVMAheadPartOfFrameByteBudget(budgetForFrames());
}

uint64_t AVMAssetTrackIOPipeline::recentlyShownFrameByteBudget() const
{
    return AVMRecentlyShownPartOfFrameByteBudget(budgetForFrames());
}

uint64_t AVMAssetTrackIOPipeline::channelMediaFrameLimit() const
{
    const uint64_t limit = limit_.load();
    const uint64_t frameBytes = frameBytes_.load();
    // Until a frame with a known size has arrived, or with a budget of zero, only the frame count
    // limit applies. This also keeps zero out of the divisions below.
    if (byteBudget_.load() == 0 || frameBytes == 0) {
        return limit;
    }
    // Two pictures at least: one on screen and the next, or nothing could ever play.
    uint64_t fit = std::max<uint64_t>(2, aheadFrameByteBudget() / frameBytes);
    // A start hold may lift the fit beyond the rate-based budget, but no further than the ahead
    // part of the whole budget can store. With a fit of 4, a hold of 10 and room for 8 frames, the
    // fit becomes 8.
    if (const uint64_t hold = startHold_.load(); hold > fit) {
        const uint64_t whole =
                AVMAheadPartOfFrameByteBudget(budgetLessDecoder(byteBudget_.load(), trackReader()));
        fit = std::max(fit, std::min(hold, whole / frameBytes));
    }
    // The count limit has the last word, so a limit of 1 overrides the minimum of two pictures.
    return std::min(limit, fit);
}

void AVMAssetTrackIOPipeline::holdFramesForStart(uint64_t frames)
{
    const auto reader = trackReader();
    // A reader with a single decoding worker, or no reader, gets no hold; passing 0 clears an
    // earlier one.
    const uint64_t hold = reader && reader->decodingWorkers() > 1 ? frames : 0;
    // The exchange returns the previous hold. Only a raise asks for a segment, because reading may
    // have stopped at the lower limit: 4 to 10 does, 10 to 0 does not.
    if (startHold_.exchange(hold) < hold) {
        requestNextSegment();
    }
}

void AVMAssetTrackIOPipeline::noteFrameBytes(const FrameRef& frame)
{
    const uint64_t bytes = frame ? frame->payloadByteCount() : 0;
    uint64_t known = frameBytes_.load();
    // Keeps the largest size seen. When another thread gets in first, the failed exchange reloads
    // known, and the loop ends if that value is already as large.
    while (bytes > known && !frameBytes_.compare_exchange_weak(known, bytes)) {}
}

void AVMAssetTrackIOPipeline::correctColors(const FrameRef& frame) const
{
    const auto correction = colorCorrection_.get();
    if (!correction || !frame || frame->isPlaceholder()) {
        return;
    }
    auto* video = dynamic_cast<AVMVideoMediaFrame*>(frame.get());
    const auto image = video ? video->coreVideoCapableImage() : nullptr;
    // beginColorCorrection is asked last, so a frame without pixels never reaches it; if it
    // declines, the pixels stay as they are. The transform works in place, which is why both
    // enqueue paths run it before the insertion.
    if (image && image->pixelBuffer() && video->beginColorCorrection()) {
        correction->transformColorsInPixelBuffer(*image->pixelBuffer(), image->pixelFormat());
    }
}

void AVMAssetTrackIOPipeline::requestNextSegment() const
{
    if (auto reader = trackReader()) {
        reader->readNextDataSegment();
    }
}

void AVMAssetTrackIOPipeline::readMoreIfBelow(uint64_t count) const
{
    // A count equal to the limit asks for nothing, which is what ends the fill loop.
    if (count < channelMediaFrameLimit()) {
        requestNextSegment();
    }
}

AVMAssetTrackChannel::Admission AVMAssetTrackIOPipeline::admissionForDelivery() const
{
    auto reader = trackReader();
    if (!reader) {
        return {};
    }
    // The epoch is taken now, at hand-over, and compared when the channel calls the admission. A
    // frame delivered in epoch 4 is refused once the read head is at 5. The weak reference keeps a
    // waiting insertion from prolonging the reader's life; if the reader is gone, the frame is
    // admitted.
    const uint64_t epoch = reader->deliveryEpoch();
    return [weak = std::weak_ptr<AVMAssetTrackReader>(reader), epoch] {
        auto current = weak.lock();
        return !current || current->readHeadEpoch() == epoch;
    };
}

void AVMAssetTrackIOPipeline::noteInFlight(uint64_t channelIndex, int delta)
{
    std::lock_guard lock(inFlightMutex_);
    uint64_t& pending = inFlight_[channelIndex];
    // The first use of a channel creates its entry at 0. The count is unsigned, so a decrement at
    // 0 has to stay there instead of wrapping.
    pending = delta > 0 ? pending + 1 : (pending > 0 ? pending - 1 : 0);
}

bool AVMAssetTrackIOPipeline::channelsHaveRoomForNextSegment() const
{
    auto track = assetTrack();
    if (!track) {
        return true;
    }
    // Computed before the lock is taken, so the calls into reader and track are not made under the
    // mutex.
    const uint64_t limit = channelMediaFrameLimit();
    std::lock_guard lock(inFlightMutex_);
    for (const auto& [id, channel] : track->channelRegistry()) {
        auto pending = inFlight_.find(static_cast<uint64_t>(id));
        const uint64_t handed = pending == inFlight_.end() ? 0 : pending->second;
        // One full channel is enough to hold the reader back. At a limit of 5, three stored frames
        // and two on their way leave no room.
        if (channel->channelFrameCount() + handed >= limit) {
            return false;
        }
    }
    return true;
}

void AVMAssetTrackIOPipeline::simpleEnqueueFrame(const FrameRef& frame, uint64_t channelIndex,
                                                 uint64_t* enqueuedFramesAfterInsert)
{
    auto channel = trackChannelAtIndex(channelIndex);
    uint64_t count = kAVMNotFound;
    // Noted before the insertion, so the limit consulted afterwards already reflects this frame's
    // size.
    noteFrameBytes(frame);
    if (channel) {
        correctColors(frame);
        channel->simpleInsertionOfFrameIntoTheBuffer(frame, &count, admissionForDelivery());
        readMoreIfBelow(count);
    }
    if (enqueuedFramesAfterInsert) {
        *enqueuedFramesAfterInsert = count;
    }
}

void AVMAssetTrackIOPipeline::simpleDequeueFrame(const FrameRef& frame, uint64_t channelIndex,
                                                 uint64_t* enqueuedFramesAfterRemoval, bool readNextFrame)
{
    auto channel = trackChannelAtIndex(channelIndex);
    uint64_t count = kAVMNotFound;
    if (channel) {
        channel->simpleDeletionOfFrameFromTheBuffer(frame, &count);
        if (readNextFrame) {
            readMoreIfBelow(count);
        }
    }
    if (enqueuedFramesAfterRemoval) {
        *enqueuedFramesAfterRemoval = count;
    }
}

void AVMAssetTrackIOPipeline::enqueueFrame(const FrameRef& frame)
{
    enqueueFrameIntoChannelAtIndex(frame, 0, nullptr);
}

void AVMAssetTrackIOPipeline::enqueueFrameIntoChannelAtIndex(const FrameRef& frame, uint64_t channelIndex,
                                                             EnqueueCompletion completion)
{
    auto channel = trackChannelAtIndex(channelIndex);
    if (!channel) {
        // No insertion will happen, so the caller is answered here, on its own thread.
        if (completion) {
            completion(0, nullptr);
        }
        return;
    }
    noteFrameBytes(frame);
    correctColors(frame);
    // Must come before the insertion is requested. If the completion ran first, its decrement
    // would stop at 0 and this increment would then remain, taking up room for good.
    noteInFlight(channelIndex, +1);
    auto weak = weak_from_this();
    channel->asynchronuslyInsertFrameIntoTheFrameBuffer(
            frame,
            [weak, channelIndex, completion = std::move(completion)](uint64_t count, FrameRef inserted) {
                if (auto self = weak.lock()) {
                    // The inserted frame is already part of count, so it has to leave the
                    // in-flight tally before more is requested. Otherwise it would count twice: at
                    // a limit of 5, four stored plus one stale would look full.
                    self->noteInFlight(channelIndex, -1);
                    self->readMoreIfBelow(count);
                }
                // Runs even when the pipeline has been released in the meantime.
                if (completion) {
                    completion(count, std::move(inserted));
                }
            },
            admissionForDelivery());
}

void AVMAssetTrackIOPipeline::asynchronuslyDequeueFrame(const FrameRef& frame, uint64_t channelIndex)
{
    asynchronuslyDequeueFrame(frame, channelIndex, false);
}

void AVMAssetTrackIOPipeline::asynchronuslyDequeueFrame(const FrameRef& frame, uint64_t channelIndex,
                                                        bool readNextFrame)
{
    auto channel = trackChannelAtIndex(channelIndex);
    if (!channel) {
        return;
    }
    channel->asynchronuslyRemoveFrameFromTheFrameBuffer(
            frame, [weak = weak_from_this(), readNextFrame](uint64_t count, const FrameRef&) {
                auto self = weak.lock();
                if (self && readNextFrame) {
                    self->readMoreIfBelow(count);
                }
            });
}

void AVMAssetTrackIOPipeline::asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(
        uint64_t channelIndex, bool readNextFrame, std::function<void()> completion)
{
    auto channel = trackChannelAtIndex(channelIndex);
    // The completion is dropped when the channel does not exist, here and in the removal of all
    // frames below.
    if (!channel) {
        return;
    }
    channel->removeFramesAllNonEmptyFramesWithCompletionHandler(std::move(completion));
    // The request neither waits for the removal nor compares a count with the limit, unlike the
    // other dequeues.
    if (readNextFrame) {
        requestNextSegment();
    }
}

void AVMAssetTrackIOPipeline::asynchronuslyDequeueAllFramesFromChannelAtIndex(
        uint64_t channelIndex, bool readNextFrame, std::function<void()> completion)
{
    auto channel = trackChannelAtIndex(channelIndex);
    if (!channel) {
        return;
    }
    channel->asynchronuslyRemoveAllFramesFromTheFrameBufferWithCompletionHandler(
            [weak = weak_from_this(), readNextFrame, completion = std::move(completion)](uint64_t count,
                                                                                         const FrameRef&) {
                auto self = weak.lock();
                if (self && readNextFrame) {
                    // Uses the count after the removal, and comes before the caller's completion,
                    // which runs even if the pipeline is gone.
                    self->readMoreIfBelow(count);
                }
                if (completion) {
                    completion();
                }
            });
}

} // namespace pellix
