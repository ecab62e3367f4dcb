// The pipeline of a CinemaDNG clip: one video track timed by the clip's frame-rate code, read
// by the CinemaDNG reader through ADBAssetVolumeTrackIOPipeline.
#pragma once

#include "media/io/AVMAssetFileIOPipelineOf.h"
#include "readers/dng/ADBAssetVolumeTrackIOPipeline.h"

#include <memory>

namespace pellix {

class ADBCinemaDNGVolume;
class AVMMutableComposition;

class ADBAssetVolumeIOPipeline : public AVMAssetFileIOPipelineOf<ADBAssetVolumeTrackIOPipeline> {
public:
    // Null for no volume or no frames; unknown or invalid rate codes play at 25.
    static std::shared_ptr<AVMMutableComposition>
    assetForMediaVolume(const std::shared_ptr<ADBCinemaDNGVolume>& volume);
    std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const override;

    // One read request to every track's reader, in order.
    void fillAllPipelinesToCapacity() override;
};

} // namespace pellix
