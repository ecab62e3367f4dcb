// The file pipeline of a frame-folder clip (CinemaDNG or ARRIRAW), made for the family's track
// pipeline: every track pipeline it builds is one of those. The families add the composition of
// their volume and how their readers are started.
#pragma once

#include "media/io/AVMAssetFileIOPipeline.h"

#include <memory>

namespace pellix {

template <class TrackPipeline>
class RawVolumeIOPipeline : public AVMAssetFileIOPipeline {
public:
    std::shared_ptr<AVMAssetTrackIOPipeline> trackIOPipelineStub() const override
    {
        return std::make_shared<TrackPipeline>();
    }
    std::shared_ptr<AVMAssetTrackIOPipeline> defaultTrackPipelineInstance() const override
    {
        return std::make_shared<TrackPipeline>();
    }
    std::shared_ptr<AVMAssetTrackIOPipeline> defaultTrackIOPipeline() const override
    {
        return std::make_shared<TrackPipeline>();
    }
};

} // namespace pellix
