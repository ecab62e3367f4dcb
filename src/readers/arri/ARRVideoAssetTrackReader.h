// The reader of an ARRIRAW clip. On the processor, frames decode on several workers at once, each
// with its own CPU decode queue, and reach the channel in frame order. On the GPU one frame file
// per segment is scheduled on the GPU queue and each frame it hands back is enqueued. Either way
// frames asked for before a read-head move are dropped, and a frame that failed is passed over.
// A frame decoded in proxy mode is decoded again at full size, on the processor, when asked.
#pragma once

#include "base/Dictionary.h"
#include "media/io/AVMWorkerDecoders.h"
#include "readers/arri/ARRAssetTrackReader.h"
#include "readers/arri/ARRDecodeQueueDelegate.h"
#include "readers/framefolder/RawVolumeTrackReader.h"

#include <deque>
#include <mutex>

namespace pellix {

class ARRDecodeQueue;
class ARRVolume;

inline constexpr char kARRRawVolumeObjectKey[] = "rawVolume";
inline constexpr char kARRUseGPUDecoderKey[] = "gpuDecode";

class ARRVideoAssetTrackReader : public RawVolumeTrackReader<ARRAssetTrackReader>,
                                 public ARRDecodeQueueDelegate {
public:
    using RawVolumeTrackReader::RawVolumeTrackReader;

    void videoFrameDecoded(const std::shared_ptr<AVMVideoMediaFrame>& frame) override;

    std::shared_ptr<ARRDecodeQueue> decodeQueue() const;
    std::shared_ptr<ARRVolume> rawVolume() const;

protected:
    // Volume from "rawVolume" or the URL; a GPU decode queue when "gpuDecode" is set and one can
    // run, else a CPU queue; the queue is configured from the first frame.
    bool configureVolume(const std::filesystem::path& url, const Dictionary& options,
                         const AVMReaderOptions::ColorCorrection& colorCorrection) override;
    FrameList frameURLs() const override;
    std::shared_ptr<AVMImage> decodeFrameNow(const std::filesystem::path& url,
                                             const Dictionary* settings) override;
    std::shared_ptr<AVMImage> decodeFrameOnWorker(const std::filesystem::path& url, size_t worker,
                                                  const Dictionary* settings) override;
    std::shared_ptr<AVMImage> decodeFullSizeNow(const std::filesystem::path& url,
                                                const Dictionary* settings) override;
    void decodeNextDataSegment() override;

private:
    // One CPU queue per worker, the reader's own queue first, and the frame decoder over them.
    void makeCpuWorkers(const std::shared_ptr<ARRDecodeQueue>& first, const ARRVolume& volume,
                        const AVMReaderOptions::ColorCorrection& transformer);

    AVMWorkerDecoders<ARRDecodeQueue> cpuWorkers_;
    mutable std::mutex mutex_; // guards the members below
    std::shared_ptr<ARRDecodeQueue> decodeQueue_;
    std::shared_ptr<ARRVolume> rawVolume_;
    // The read-head epoch of every frame scheduled and not answered yet, in scheduling order.
    std::deque<uint64_t> scheduledEpochs_;
};

} // namespace pellix
