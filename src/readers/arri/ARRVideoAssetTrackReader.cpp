#include "readers/arri/ARRVideoAssetTrackReader.h"

#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/arri/ARRCpuDecodeQueue.h"
#include "readers/arri/ARRGpuDecodeQueue.h"
#include "readers/arri/ARRVolume.h"
#include "readers/dng/RawVolumeTiming.h"

namespace pellix {

void ARRVideoAssetTrackReader::configureReaderWithVolumeAtURL(const std::filesystem::path& url,
                                                              const Dictionary* options,
                                                              std::function<void()> completion)
{
    const Dictionary none;
    const Dictionary& given = options ? *options : none;
    auto volume = given.object<ARRVolume>(kARRRawVolumeObjectKey);
    if (!url.empty() && !volume) {
        volume = ARRVolume::volumeForURL(url);
    }
    if (!url.empty() && volume) {
        std::shared_ptr<ARRDecodeQueue> queue;
        if (given.boolValue(kARRUseGPUDecoderKey) && ARRGpuDecodeQueue::isGpuModeAvailable()) {
            queue = std::make_shared<ARRGpuDecodeQueue>();
        } else {
            queue = std::make_shared<ARRCpuDecodeQueue>();
        }
        queue->setDelegate(std::dynamic_pointer_cast<ARRDecodeQueueDelegate>(shared_from_this()));
        queue->setColorTransformer(given.object<Object>(kAVMColorTransformerKey));
        if (!volume->rawFrameURLs().empty()) {
            queue->configureSettingsBasedOnRawFile(volume->rawFrameURLs().front(), &given);
        }
        std::lock_guard lock(mutex_);
        rawVolume_ = volume;
        configurationOptions_ = given;
        decodeQueue_ = std::move(queue);
        setConfigured(true);
    }
    if (completion) {
        completion();
    }
}

void ARRVideoAssetTrackReader::decodeNextDataSegment()
{
    const uint64_t index = nextIndexToDecode_.fetch_add(1);
    std::unique_lock lock(mutex_);
    if (!rawVolume_ || !decodeQueue_ || index >= rawVolume_->rawFrameURLs().size()) {
        return;
    }
    const auto url = rawVolume_->rawFrameURLs()[index];
    auto queue = decodeQueue_;
    auto options = configurationOptions_;
    scheduledEpochs_.push_back(deliveryEpoch());
    lock.unlock();
    queue->scheduleFrameAtURLForDecoding(url, RawVolumeTiming::frameTimeRange(index), std::move(options));
}

void ARRVideoAssetTrackReader::videoFrameDecoded(const std::shared_ptr<AVMVideoMediaFrame>& frame)
{
    uint64_t epoch = readHeadEpoch();
    {
        std::lock_guard lock(mutex_);
        if (!scheduledEpochs_.empty()) {
            epoch = scheduledEpochs_.front();
            scheduledEpochs_.pop_front();
        }
    }
    if (epoch != readHeadEpoch()) {
        return; // scheduled before the read head moved
    }
    auto delegate = frameManagementDelegate();
    if (frame && delegate) {
        // As of the epoch it was scheduled under: a move starting meanwhile refuses it.
        deliverForEpoch(epoch, [&] { delegate->enqueueFrame(frame); });
    } else if (delegate) {
        readNextDataSegment(); // a failed frame does not end the fill loop
    }
}

void ARRVideoAssetTrackReader::repositionReadHeadToFrameAtIndex(uint64_t frameIndex,
                                                                MoveCompletion completion)
{
    setRepositioningReadHead(true);
    readQueue->async([weak = weak_from_this(), frameIndex, completion = std::move(completion)] {
        auto self = std::static_pointer_cast<ARRVideoAssetTrackReader>(weak.lock());
        if (!self) {
            return;
        }
        self->nextIndexToDecode_.store(frameIndex);
        self->setRepositioningReadHead(false);
        if (completion) {
            completion(true);
        }
    });
}

void ARRVideoAssetTrackReader::advanceReadHeadByNumberOfFrames(int64_t, MoveCompletion completion)
{
    if (completion) {
        completion(false);
    }
}

std::vector<AVMAssetTrackReader::FrameRef> ARRVideoAssetTrackReader::nextDecodedAndTransformedFrames()
{
    const uint64_t index = nextIndexToDecode_.fetch_add(1);
    auto volume = rawVolume();
    auto queue = decodeQueue();
    if (!volume || !queue || index >= volume->rawFrameURLs().size()) {
        return {};
    }
    std::optional<Dictionary> options;
    {
        std::lock_guard lock(mutex_);
        options = configurationOptions_;
    }
    const auto url = volume->rawFrameURLs()[index];
    auto registry = queue->decodedFrameRegistryForFrameURLs({url}, options ? &*options : nullptr);
    if (!registry || !registry->count(url)) {
        return {};
    }
    return {AVMVideoMediaFrame::videoMediaFrameWithImage(registry->at(url),
                                                         RawVolumeTiming::frameTimeRange(index))};
}

std::shared_ptr<ARRDecodeQueue> ARRVideoAssetTrackReader::decodeQueue() const
{
    std::lock_guard lock(mutex_);
    return decodeQueue_;
}

std::shared_ptr<ARRVolume> ARRVideoAssetTrackReader::rawVolume() const
{
    std::lock_guard lock(mutex_);
    return rawVolume_;
}

} // namespace pellix
