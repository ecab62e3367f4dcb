// The reader of an ARRIRAW clip: schedules one frame file per segment on its decode queue and
// enqueues each frame the queue hands back. Frames scheduled before a read-head move are dropped
// when they come back; a frame that failed still asks for the next one, so the fill loop goes on.
#pragma once

#include "base/Dictionary.h"
#include "readers/arri/ARRAssetTrackReader.h"
#include "readers/arri/ARRDecodeQueueDelegate.h"
#include "readers/dng/RawVolumeTrackReader.h"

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
    bool configureVolume(const std::filesystem::path& url, const Dictionary& options) override;
    FrameList frameURLs() const override;
    std::shared_ptr<AVMImage> decodeFrameNow(const std::filesystem::path& url,
                                             const Dictionary* settings) override;
    void decodeNextDataSegment() override;

private:
    mutable std::mutex mutex_; // guards the members below
    std::shared_ptr<ARRDecodeQueue> decodeQueue_;
    std::shared_ptr<ARRVolume> rawVolume_;
    // The read-head epoch of every frame scheduled and not answered yet, in scheduling order.
    std::deque<uint64_t> scheduledEpochs_;
};

} // namespace pellix
