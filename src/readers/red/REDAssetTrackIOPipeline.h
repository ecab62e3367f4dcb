// The track pipeline of an R3D clip: its video track is read by REDVideoAssetTrackReader; other
// media types get the base reader.
#pragma once

#include "media/io/AVMAssetTrackIOPipeline.h"

namespace pellix {

class REDAssetTrackIOPipeline : public AVMAssetTrackIOPipeline {
public:
    std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const override;
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override;
};

} // namespace pellix
