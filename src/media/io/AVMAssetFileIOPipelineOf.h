// A file pipeline whose track pipelines are all of one class: the three factories the class
// builders and the instance builds ask for a fresh track pipeline, written once for every reader
// family. A family's file pipeline derives from AVMAssetFileIOPipelineOf<its track pipeline>.
#pragma once

#include "media/io/AVMAssetFileIOPipeline.h"

#include <memory>

namespace pellix {

template <class TrackPipeline>
class AVMAssetFileIOPipelineOf : public AVMAssetFileIOPipeline {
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
