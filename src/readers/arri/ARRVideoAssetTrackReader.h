// The reader of an ARRIRAW clip: schedules one frame file per segment on its decode queue and
// enqueues each frame the queue hands back. Frames scheduled before a read-head move are dropped
// when they come back; a frame that failed still asks for the next one, so the fill loop goes on.
#pragma once

#include "base/Dictionary.h"
#include "readers/arri/ARRAssetTrackReader.h"
#include "readers/arri/ARRDecodeQueueDelegate.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

namespace pellix {

class ARRDecodeQueue;
class ARRVolume;

inline constexpr char kARRRawVolumeObjectKey[] = "rawVolume";
inline constexpr char kARRUseGPUDecoderKey[] = "gpuDecode";

class ARRVideoAssetTrackReader : public ARRAssetTrackReader, public ARRDecodeQueueDelegate {
public:
    using ARRAssetTrackReader::ARRAssetTrackReader;

    // Volume from "rawVolume" or the URL; a GPU decode queue when "gpuDecode" is set and one can
    // run, else a CPU queue; the queue is configured from the first frame. The completion is
    // called once in every case.
    void configureReaderWithVolumeAtURL(const std::filesystem::path& url, const Dictionary* options,
                                        std::function<void()> completion) override;
    void videoFrameDecoded(const std::shared_ptr<AVMVideoMediaFrame>& frame) override;

    // Scheduling continues from the frame.
    void repositionReadHeadToFrameAtIndex(uint64_t frameIndex, MoveCompletion completion) override;
    // Relative moves are not supported here: the completion answers false.
    void advanceReadHeadByNumberOfFrames(int64_t frames, MoveCompletion completion) override;
    std::vector<FrameRef> nextDecodedAndTransformedFrames() override;

    uint64_t nextIndexToDecode() const { return nextIndexToDecode_.load(); }
    std::shared_ptr<ARRDecodeQueue> decodeQueue() const;
    std::shared_ptr<ARRVolume> rawVolume() const;

protected:
    void decodeNextDataSegment() override;

private:
    std::atomic<uint64_t> nextIndexToDecode_{0};
    mutable std::mutex mutex_; // guards the members below
    std::shared_ptr<ARRDecodeQueue> decodeQueue_;
    std::shared_ptr<ARRVolume> rawVolume_;
    std::optional<Dictionary> configurationOptions_;
    // The read-head epoch of every frame scheduled and not answered yet, in scheduling order.
    std::deque<uint64_t> scheduledEpochs_;
};

} // namespace pellix
