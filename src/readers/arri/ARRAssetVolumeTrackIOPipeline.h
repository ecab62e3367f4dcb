// The track pipeline of an ARRIRAW clip: video tracks are read by ARRVideoAssetTrackReader; the
// engine never waits for a number of queued frames before presenting.
#pragma once

#include "media/io/AVMAssetTrackIOPipeline.h"

namespace pellix {

class ARRAssetVolumeTrackIOPipeline : public AVMAssetTrackIOPipeline {
public:
    std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const override;
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override;
    uint64_t mediaFramesNeededForSmoothPlayback() const override { return 0; }
};

} // namespace pellix
