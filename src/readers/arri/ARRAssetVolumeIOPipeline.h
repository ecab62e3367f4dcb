// The pipeline of an ARRIRAW clip: one video track timed by the first frame's project rate (25
// when the header does not give one), read by the ARRIRAW reader through
// ARRAssetVolumeTrackIOPipeline.
#pragma once

#include "readers/arri/ARRAssetVolumeTrackIOPipeline.h"
#include "readers/dng/RawVolumeIOPipeline.h"

#include <memory>

namespace pellix {

class ARRVolume;
class AVMMutableComposition;

class ARRAssetVolumeIOPipeline : public RawVolumeIOPipeline<ARRAssetVolumeTrackIOPipeline> {
public:
    // Null for no volume or no frames.
    static std::shared_ptr<AVMMutableComposition>
    assetForMediaVolume(const std::shared_ptr<ARRVolume>& volume);
    std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const override;

    // ARRIRAW readers are started by their first read request; other readers get one request.
    void fillAllPipelinesToCapacity() override;
};

} // namespace pellix
