// The pipeline of an ARRIRAW clip: one video track timed by the first frame's project rate (else
// the rate the clip's metadata gives, else 25), read by the ARRIRAW reader through
// ARRAssetVolumeTrackIOPipeline.
#pragma once

#include "media/io/AVMAssetFileIOPipelineOf.h"
#include "readers/arri/ARRAssetVolumeTrackIOPipeline.h"

#include <memory>
#include <optional>

namespace pellix {

class ARRVolume;
class AVMMutableComposition;

class ARRAssetVolumeIOPipeline : public AVMAssetFileIOPipelineOf<ARRAssetVolumeTrackIOPipeline> {
public:
    // Null for no volume or no frames. `rateWithoutHeader` (frames per second) times a clip whose
    // first frame gives no project rate.
    static std::shared_ptr<AVMMutableComposition>
    assetForMediaVolume(const std::shared_ptr<ARRVolume>& volume,
                        std::optional<float> rateWithoutHeader = std::nullopt);
    std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const override;

    // ARRIRAW readers are started by their first read request; other readers get one request.
    void fillAllPipelinesToCapacity() override;
};

} // namespace pellix
