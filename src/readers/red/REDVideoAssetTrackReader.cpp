/*
 * Delivers an R3D clip's pictures one frame at a time, either asynchronously to the frame delegate
 * or synchronously as a return value. Configuration prepares a decode queue and then publishes it
 * under the mutex; before that, reads find no queue and yield nothing. Both ways of reading take
 * their index from one atomic counter, so they share a single position. An asynchronous request
 * also records the delivery epoch, which is compared with the read-head epoch when the image
 * arrives.
 */
#include "readers/red/REDVideoAssetTrackReader.h"

#include "base/Dictionary.h"
#include "base/Object.h"
#include "base/SerialQueue.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/red/REDAssetIOPipeline.h"
#include "readers/red/REDDecodeQueue.h"

namespace pellix {

uint64_t REDVideoAssetTrackReader::scaleRequestForFactor(double factor)
{
    // 1.9 gives 1, 0.75 gives 2, 0.25 gives 4 and 0.1 gives 8. Zero, negative values and NaN fail
    // every comparison and also end at 8.
    if (factor >= 1) {
        return uint64_t(factor);
    }
    if (factor >= 0.5) {
        return 2;
    }
    return factor >= 0.25 ? 4 : 8;
}

void REDVideoAssetTrackReader::configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                              const AVMReaderOptions& readerOptions,
                                                              std::function<void()> completion)
{
    const Dictionary* options = readerOptions.settingsOrNull();
    auto queue = url.empty() ? nullptr : REDDecodeQueue::decodeQueueForRedFileAtURL(url, options);
    if (queue) {
        queue->setColorTransformer(readerOptions.colorCorrection);
    }
    if (queue && options) {
        if (options->contains(kAVMScaleFactorKey)) {
            queue->updateDecodeQueueScaleFactor(
                    scaleRequestForFactor(options->doubleValue(kAVMScaleFactorKey)));
        }
        if (options->contains(kAVMFormatTypeKey)) {
            queue->setDecodedPixelFormat(uint32_t(options->unsignedIntegerValue(kAVMFormatTypeKey)));
        }
    }
    // Published only after colour, scale and format are set, so a concurrent read cannot pick up a
    // half-prepared queue. When no queue could be made, an earlier one stays in place.
    if (queue) {
        std::lock_guard lock(mutex_);
        decodeQueue_ = std::move(queue);
        setConfigured(true);
    }
    // Called after the lock is released: a completion that asks for decodeQueue() would otherwise
    // block on the mutex its own thread holds.
    if (completion) {
        completion();
    }
}

AVMTrackReaderFacts REDVideoAssetTrackReader::readerFacts() const
{
    AVMTrackReaderFacts facts;
    if (const auto queue = decodeQueue()) {
        facts.opened = true;
        facts.decodable = true;
        facts.dimensions = queue->decodedVideoDimensions();
    }
    return facts;
}

void REDVideoAssetTrackReader::decodeNextDataSegment()
{
    const auto queue = decodeQueue();
    // The atomic increment claims the index, so overlapping calls ask for different frames.
    const uint64_t index = nextVideoFrameToDecode_.fetch_add(1);
    if (!queue || index >= queue->totalClipFrames()) {
        return; // past the last frame: nothing more comes
    }
    const uint64_t epoch = deliveryEpoch();
    queue->asynchronuslyDecodeFramesAtIndexes(
            {index}, [weak = weak_from_this(), index, epoch](REDDecodeQueue::DecodedFrames frames) {
                // The weak pointer lets the reader be destroyed while a decode is pending; the
                // result is then dropped. An index absent from the map is passed on as a null
                // image, the same as a failed frame.
                if (auto self = std::static_pointer_cast<REDVideoAssetTrackReader>(weak.lock())) {
                    const auto found = frames.find(index);
                    self->frameDecoded(index, epoch, found == frames.end() ? nullptr : found->second);
                }
            });
}

void REDVideoAssetTrackReader::frameDecoded(uint64_t index, uint64_t epoch,
                                            const std::shared_ptr<AVMImage>& image)
{
    // Tested before the image, so a stale failure does not ask for another frame at the new
    // position.
    if (epoch != readHeadEpoch()) {
        return; // decoded for a read-head position that has since moved
    }
    const auto delegate = frameManagementDelegate();
    if (!delegate) {
        return;
    }
    if (!image) {
        readNextDataSegment(); // a failed frame does not end the fill loop
        return;
    }
    delegate->enqueueFrame(
            AVMVideoMediaFrame::videoMediaFrameWithImage(image, REDAssetIOPipeline::frameTimeRange(index)));
}

void REDVideoAssetTrackReader::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                MoveCompletion completion)
{
    moveReadHeadOnReadQueue(
            [frameIndex](AVMAssetTrackReader& reader) {
                // The index is stored unchecked; one past the end is accepted and later reads
                // yield nothing.
                static_cast<REDVideoAssetTrackReader&>(reader).nextVideoFrameToDecode_.store(frameIndex);
                return ErrorStatus::success();
            },
            std::move(completion));
}

// Gives one frame or an empty vector. The end of the clip, a missing queue and a failed decode all
// look the same to the caller.
std::vector<AVMAssetTrackReader::FrameRef> REDVideoAssetTrackReader::synchronousFrame(uint64_t index) const
{
    const auto queue = decodeQueue();
    if (!queue || index >= queue->totalClipFrames()) {
        return {};
    }
    const auto image = queue->decodedFrameAtIndex(index);
    if (!image) {
        return {};
    }
    return {AVMVideoMediaFrame::videoMediaFrameWithImage(image, REDAssetIOPipeline::frameTimeRange(index))};
}

std::vector<AVMAssetTrackReader::FrameRef> REDVideoAssetTrackReader::nextDecodedAndTransformedFrames()
{
    return synchronousFrame(nextVideoFrameToDecode_.fetch_add(1));
}

std::vector<AVMAssetTrackReader::FrameRef>
REDVideoAssetTrackReader::nextDecodedAndTransformedFramesAfterByPassingNumberOfFrames(uint64_t frames)
{
    const auto queue = decodeQueue();
    const uint64_t total = queue ? queue->totalClipFrames() : 0;
    const uint64_t next = nextVideoFrameToDecode_.load();
    uint64_t target = next + frames;
    // With 100 frames and the position at 95, skipping 20 aims at 115 and is cut to 100, which
    // yields nothing. A position already beyond the end is kept, not pulled back.
    if (target > total) {
        target = std::max(next, total);
    }
    nextVideoFrameToDecode_.store(target + 1);
    return synchronousFrame(target);
}

std::shared_ptr<REDDecodeQueue> REDVideoAssetTrackReader::decodeQueue() const
{
    // The lock covers only the pointer copy; that copy keeps the queue alive for the caller even
    // if the reader is configured again.
    std::lock_guard lock(mutex_);
    return decodeQueue_;
}

std::shared_ptr<AVMDecodeActivity> REDVideoAssetTrackReader::decodeActivity() const
{
    return decodeQueue();
}

} // namespace pellix
