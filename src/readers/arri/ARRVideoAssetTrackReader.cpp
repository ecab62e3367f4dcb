/*
 * Decodes an ARRIRAW clip along one of two paths, chosen once when the volume is configured.
 * configureVolume finds the volume, prepares the queue and the CPU decoders, and publishes volume
 * and queue under mutex_, from where the other methods take them. On the CPU path the base class
 * does the reading and this class supplies the decoding of single frames. On the GPU path
 * decodeNextDataSegment schedules a frame and videoFrameDecoded receives the answer, the two
 * linked by the epochs queued in scheduledEpochs_.
 */
#include "readers/arri/ARRVideoAssetTrackReader.h"

#include "base/SerialQueue.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/arri/ARRCpuDecodeQueue.h"
#include "readers/arri/ARRGpuDecodeQueue.h"
#include "readers/arri/ARRVolume.h"
#include "readers/framefolder/RawDeveloper.h"
#include "readers/framefolder/RawVolumeTiming.h"
#include "readers/framefolder/RawVolumeTrackReader.tpp"

#include <thread>

namespace pellix {

// The frame-folder reader base over this family's reader base.
template class RawVolumeTrackReader<ARRAssetTrackReader>;

bool ARRVideoAssetTrackReader::configureVolume(const std::filesystem::path& url, const Dictionary& options,
                                               const AVMReaderOptions::ColorCorrection& colorCorrection)
{
    // A volume passed in the options wins, which spares listing the folder again.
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
    // shared_from_this needs the reader to be owned by a shared_ptr already, so this cannot run
    // from a constructor.
    queue->setDelegate(std::dynamic_pointer_cast<ARRDecodeQueueDelegate>(shared_from_this()));
    queue->setColorTransformer(colorCorrection);
    // The first frame stands for the whole clip here. A clip without frames still configures, but
    // its queue keeps the settings it was created with.
    if (!volume->rawFrameURLs().empty()) {
        queue->configureSettingsBasedOnRawFile(volume->rawFrameURLs().front(), &options);
    }
    // The workers are sized from the queue's settings, so this has to follow the configuration
    // from the first frame. A GPU queue gets no workers.
    if (std::dynamic_pointer_cast<ARRCpuDecodeQueue>(queue)) {
        setFullPictureWidth(queue->settings().width);
        makeCpuWorkers(queue, *volume, colorCorrection);
    }
    // Full-size stills have their own CPU queue, made for both paths, so a GPU reader can produce
    // them too.
    auto still = std::make_shared<ARRCpuDecodeQueue>();
    still->setColorTransformer(colorCorrection);
    cpuWorkers_.setStillDecoder(std::move(still));
    // The lock is taken only now, when everything is prepared: other threads see either no queue
    // and volume or the finished pair.
    std::lock_guard lock(mutex_);
    rawVolume_ = volume;
    decodeQueue_ = std::move(queue);
    return true;
}

void ARRVideoAssetTrackReader::makeCpuWorkers(const std::shared_ptr<ARRDecodeQueue>& first,
                                              const ARRVolume& volume,
                                              const AVMReaderOptions::ColorCorrection& transformer)
{
    // hardware_concurrency may return 0 when the count is unknown, and the maximum keeps at least
    // one worker.
    const size_t count = std::max(1u, std::thread::hardware_concurrency());
    size_t made = 0;
    cpuWorkers_.fill(count, [&]() -> std::shared_ptr<ARRDecodeQueue> {
        // The first call hands out the queue that is already configured and later calls build new
        // ones. With 8 hardware threads, 8 queues are asked for: the reader's own and 7 more.
        if (made++ == 0) {
            return first;
        }
        auto worker = std::make_shared<ARRCpuDecodeQueue>();
        worker->setColorTransformer(transformer);
        return worker;
    });
    const ARRDecoderSettings settings = first->settings();
    const uint64_t fileBytes = AVMWorkerDecoders<ARRDecodeQueue>::firstFileBytes(volume.rawFrameURLs());
    // Two memory estimates go to the frame decoder, one for the configured proxy mode and one with
    // proxy mode on, because decodeFrameOnWorker may switch single frames to proxy decoding.
    makeFrameDecoder(cpuWorkers_.size(),
                     RawDeveloper::workingSetBytes(settings.width, settings.height, fileBytes,
                                                   settings.proxyMode, true),
                     RawDeveloper::workingSetBytes(settings.width, settings.height, fileBytes, true, true));
}

void ARRVideoAssetTrackReader::decodeNextDataSegment()
{
    // Without a GPU queue, which includes a reader not yet configured, the base class does the
    // work.
    if (!std::dynamic_pointer_cast<ARRGpuDecodeQueue>(decodeQueue())) {
        RawVolumeTrackReader::decodeNextDataSegment();
        return;
    }
    const uint64_t index = takeNextIndexToDecode();
    auto options = configurationOptions();
    std::unique_lock lock(mutex_);
    // Past the last frame nothing is scheduled, so no answer arrives to ask for another segment.
    if (!rawVolume_ || !decodeQueue_ || index >= rawVolume_->rawFrameURLs().size()) {
        return;
    }
    const auto url = rawVolume_->rawFrameURLs()[index];
    auto queue = decodeQueue_;
    // The epoch is queued before the frame is scheduled, so it is in place however soon the answer
    // comes.
    scheduledEpochs_.push_back(deliveryEpoch());
    // videoFrameDecoded locks the same non-recursive mutex, so holding it while scheduling would
    // deadlock if the queue answered on this thread. The URL and queue were copied out for use
    // after the unlock.
    lock.unlock();
    queue->scheduleFrameAtURLForDecoding(url, RawVolumeTiming::frameTimeRange(index), std::move(options));
}

void ARRVideoAssetTrackReader::videoFrameDecoded(const std::shared_ptr<AVMVideoMediaFrame>& frame)
{
    // Answers carry no epoch, so each takes the oldest one queued. This relies on the GPU queue
    // answering every scheduled frame once and in scheduling order. If nothing is queued, the
    // frame counts as current.
    uint64_t epoch = readHeadEpoch();
    {
        std::lock_guard lock(mutex_);
        if (!scheduledEpochs_.empty()) {
            epoch = scheduledEpochs_.front();
            scheduledEpochs_.pop_front();
        }
    }
    // For example, two frames are scheduled under epoch 4 and the read head then moves to 5: both
    // answers take a 4 and are dropped, and the next answer takes a 5 and goes on.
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
    return AVMWorkerDecoders<ARRDecodeQueue>::imageOf(decodeQueue(), url, settings);
}

std::shared_ptr<AVMImage> ARRVideoAssetTrackReader::decodeFrameOnWorker(const std::filesystem::path& url,
                                                                        size_t worker,
                                                                        const Dictionary* settings)
{
    // Proxy decoding while the view shows no more than half the picture, when the options do
    // not ask for it already.
    if (!viewAllowsHalfSize() || (settings && settings->boolValue(kARRProxyModeKey))) {
        return cpuWorkers_.imageOnWorker(worker, url, settings);
    }
    // The caller's settings are const and may be null, so the proxy keys go into a copy. Factor 1
    // means half size.
    Dictionary half = settings ? *settings : Dictionary{};
    half.set(kARRProxyModeKey, Value(true));
    half.set(kARRProxyFactorKey, Value(uint64_t(1)));
    return cpuWorkers_.imageOnWorker(worker, url, &half);
}

std::shared_ptr<AVMImage> ARRVideoAssetTrackReader::decodeFullSizeNow(const std::filesystem::path& url,
                                                                      const Dictionary* settings)
{
    // The options' output format and transformer, without proxy decoding.
    Dictionary full = settings ? *settings : Dictionary{};
    // Overrides a proxy request in the options, which would otherwise shrink the still as well.
    full.set(kARRProxyModeKey, Value(false));
    return cpuWorkers_.stillImage(url, &full);
}

ARRVideoAssetTrackReader::FrameList ARRVideoAssetTrackReader::frameURLs() const
{
    const auto volume = rawVolume();
    // The list is empty until configureVolume has succeeded.
    return volume ? volume->rawFrameURLs() : FrameList{};
}

std::shared_ptr<ARRDecodeQueue> ARRVideoAssetTrackReader::decodeQueue() const
{
    std::lock_guard lock(mutex_);
    // Returning a shared_ptr copy keeps the queue alive for the caller after the lock is released.
    return decodeQueue_;
}

std::shared_ptr<ARRVolume> ARRVideoAssetTrackReader::rawVolume() const
{
    std::lock_guard lock(mutex_);
    return rawVolume_;
}

} // namespace pellix
