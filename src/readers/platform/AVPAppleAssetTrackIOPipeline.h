// The platform reader's track pipeline: its video tracks are decoded by AVPAppleAssetVideoTrackReader.
#pragma once

#include "media/io/AVMAssetTrackIOPipeline.h"

namespace pellix {

class AVPAppleAssetTrackIOPipeline : public AVMAssetTrackIOPipeline {
public:
    // A platform video reader for video; what the base gives for any other media type.
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override;
};

} // namespace pellix
