// The pipeline of an R3D clip: a composition with one video track timed by the clip's own rate
// (a clip without a rate has none), read by the RED reader through REDAssetTrackIOPipeline. The
// engine starts the RED reader itself.
#pragma once

#include "media/io/AVMAssetFileIOPipelineOf.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMTimeRange.h"
#include "readers/red/REDAssetTrackIOPipeline.h"

namespace pellix {

class AVMMutableComposition;
class AVMMutableCompositionTrack;

class REDAssetIOPipeline : public AVMAssetFileIOPipelineOf<REDAssetTrackIOPipeline> {
public:
    // Null for no URL, a clip that does not load or has no rate.
    static std::shared_ptr<AVMMutableComposition> assetForR3DFileAtURL(const std::filesystem::path& url);
    // Frame i travels as start i, duration 1 in {realSeconds, frames} of the global rate.
    static AVMTimeRange frameTimeRange(uint64_t index);
    static std::shared_ptr<AVMMutableCompositionTrack>
    addVideoTrackToComposition(const std::shared_ptr<AVMMutableComposition>& composition,
                               const AVMFramesPerSeconds& naturalFrameRate);

    std::shared_ptr<AVMAsset> assetForMediaFileAtURL(const std::filesystem::path& url) const override;
    // Readers other than RED's get one read request each.
    void fillAllPipelinesToCapacity() override;
};

} // namespace pellix
