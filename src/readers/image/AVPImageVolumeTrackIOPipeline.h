// The track pipeline of image volumes: its video reader decodes the volume's pictures, and
// presentation may start with any number of frames buffered.
#pragma once

#include "media/io/AVMAssetTrackIOPipeline.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace pellix {

class AVPImageVolumeTrackIOPipeline : public AVMAssetTrackIOPipeline {
public:
    // The image reader for video; the do-nothing volume reader otherwise.
    std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const override;
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override;
    // 0: presentation may start with any number of frames buffered. The first call also records
    // two seconds' worth of frames at the track's rate.
    uint64_t mediaFramesNeededForSmoothPlayback() const override;
    uint64_t cachedMediaFramesNeededForSmoothPlayback() const { return cached_.load(); }
    void setCachedMediaFramesNeededForSmoothPlayback(uint64_t frames) { cached_.store(frames); }

private:
    mutable std::atomic<uint64_t> cached_{uint64_t(INT64_MAX)};
};

} // namespace pellix
