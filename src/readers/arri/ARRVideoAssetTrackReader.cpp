#include "readers/arri/ARRVideoAssetTrackReader.h"

#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/arri/ARRCpuDecodeQueue.h"
#include "readers/arri/ARRGpuDecodeQueue.h"
#include "readers/arri/ARRVolume.h"
#include "readers/dng/RawDeveloper.h"
#include "readers/dng/RawVolumeTiming.h"

#include <thread>

namespace pellix {

bool ARRVideoAssetTrackReader::configureVolume(const std::filesystem::path& url, const Dictionary& options)
{
    auto volume = options.object<ARRVolume>(kARRRawVolumeObjectKey);
    if (!volume) {
        volume = ARRVolume::volumeForURL(url);
    }
    if (!volume) {
        return false;
    }
    std::shared_ptr<ARRDecodeQueue> queue;
    if (options.boolValue(kARRUseGPUDecoderKey) && ARRGpuDecodeQueue::isGpuModeAvailable()) {
        queue = std::make_shared<ARRGpuDecodeQueue>();
    } else {
        queue = std::make_shared<ARRCpuDecodeQueue>();
    }
    queue->setDelegate(std::dynamic_pointer_cast<ARRDecodeQueueDelegate>(shared_from_this()));
    queue->setColorTransformer(options.object<Object>(kAVMColorTransformerKey));
    if (!volume->rawFrameURLs().empty()) {
        queue->configureSettingsBasedOnRawFile(volume->rawFrameURLs().front(), &options);
    }
    if (std::dynamic_pointer_cast<ARRCpuDecodeQueue>(queue)) {
        const uint64_t bytesPerDecode = makeCpuWorkers(queue, *volume, options);
        makeFrameDecoder(cpuWorkers_.size(), bytesPerDecode);
    }
    std::lock_guard lock(mutex_);
    rawVolume_ = volume;
    decodeQueue_ = std::move(queue);
    return true;
}

uint64_t ARRVideoAssetTrackReader::makeCpuWorkers(const std::shared_ptr<ARRDecodeQueue>& first,
                                                  const ARRVolume& volume, const Dictionary& options)
{
    std::vector<std::shared_ptr<ARRDecodeQueue>> workers{first};
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 1; i < count; ++i) {
        auto worker = std::make_shared<ARRCpuDecodeQueue>();
        worker->setColorTransformer(options.object<Object>(kAVMColorTransformerKey));
        workers.push_back(std::move(worker));
    }
    const ARRDecoderSettings settings = first->settings();
    std::error_code error;
    const auto frames = volume.rawFrameURLs();
    const auto fileBytes = frames.empty() ? 0 : std::filesystem::file_size(frames.front(), error);
    {
        std::lock_guard lock(mutex_);
        cpuWorkers_ = std::move(workers);
    }
    return RawDeveloper::workingSetBytes(settings.width, settings.height, error ? 0 : fileBytes,
                                         settings.proxyMode, true);
}

void ARRVideoAssetTrackReader::decodeNextDataSegment()
{
    if (!std::dynamic_pointer_cast<ARRGpuDecodeQueue>(decodeQueue())) {
        RawVolumeTrackReader::decodeNextDataSegment();
        return;
    }
    const uint64_t index = takeNextIndexToDecode();
    auto options = configurationOptions();
    std::unique_lock lock(mutex_);
    if (!rawVolume_ || !decodeQueue_ || index >= rawVolume_->rawFrameURLs().size()) {
        return;
    }
    const auto url = rawVolume_->rawFrameURLs()[index];
    auto queue = decodeQueue_;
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

std::shared_ptr<AVMImage> ARRVideoAssetTrackReader::decodeFrameNow(const std::filesystem::path& url,
                                                                   const Dictionary* settings)
{
    return imageOf(decodeQueue(), url, settings);
}

std::shared_ptr<AVMImage> ARRVideoAssetTrackReader::decodeFrameOnWorker(const std::filesystem::path& url,
                                                                        size_t worker,
                                                                        const Dictionary* settings)
{
    std::unique_lock lock(mutex_);
    auto queue = worker < cpuWorkers_.size() ? cpuWorkers_[worker] : nullptr;
    lock.unlock();
    return imageOf(queue, url, settings);
}

std::shared_ptr<AVMImage> ARRVideoAssetTrackReader::imageOf(const std::shared_ptr<ARRDecodeQueue>& queue,
                                                            const std::filesystem::path& url,
                                                            const Dictionary* settings)
{
    auto registry = queue ? queue->decodedFrameRegistryForFrameURLs({url}, settings) : std::nullopt;
    if (!registry) {
        return nullptr;
    }
    auto found = registry->find(url);
    return found == registry->end() ? nullptr : found->second;
}

ARRVideoAssetTrackReader::FrameList ARRVideoAssetTrackReader::frameURLs() const
{
    const auto volume = rawVolume();
    return volume ? volume->rawFrameURLs() : FrameList{};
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
