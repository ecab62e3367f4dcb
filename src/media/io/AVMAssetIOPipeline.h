// An asset and one track pipeline per track, and the builds that make them. Owns the whole reading
// machinery of a clip: releasing it releases the track pipelines and their readers.
#pragma once

#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAtomicProperty.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pellix {

class AVMAssetIOPipeline : public std::enable_shared_from_this<AVMAssetIOPipeline> {
public:
    using TrackPipelines = std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>;

    AVMAssetIOPipeline();
    virtual ~AVMAssetIOPipeline();
    AVMAssetIOPipeline(const AVMAssetIOPipeline&) = delete;
    AVMAssetIOPipeline& operator=(const AVMAssetIOPipeline&) = delete;

    // A pipeline of class Self built synchronously for the asset.
    template <class Self = AVMAssetIOPipeline>
    static std::shared_ptr<Self> pipelineForAsset(const std::shared_ptr<AVMAsset>& asset)
    {
        auto pipeline = std::make_shared<Self>();
        pipeline->buildTrackPipelines(asset);
        return pipeline;
    }

    std::shared_ptr<AVMAsset> asset() const { return asset_.get(); }
    void setAsset(std::shared_ptr<AVMAsset> asset) { asset_.set(std::move(asset)); }
    TrackPipelines trackIOPipelines() const { return trackIOPipelines_.get(); }
    void setTrackIOPipelines(TrackPipelines pipelines) { trackIOPipelines_.set(std::move(pipelines)); }

    // A fresh track pipeline of the class this asset pipeline uses (the base track pipeline here).
    virtual std::shared_ptr<AVMAssetTrackIOPipeline> defaultTrackPipelineInstance() const;
    // The build of pipelineForAsset on the global queue; the completion (optional) runs there once
    // the asset and the track pipelines are set.
    virtual void buildPipelineAsynchronouslyForAsset(const std::shared_ptr<AVMAsset>& asset,
                                                     std::function<void()> completion);
    // Starts every track pipeline's fill loop.
    virtual void fillAllPipelinesToCapacity();
    // Sets the channel frame limit of every track pipeline whose track has the media type.
    void updateMediaFrameCapacityForTrackPipelinesOfMediaType(uint64_t mediaType, uint64_t capacity);

protected:
    // One track pipeline per track from defaultTrackPipelineInstance; then asset and pipelines set.
    void buildTrackPipelines(const std::shared_ptr<AVMAsset>& asset);

private:
    AVMAtomicProperty<std::shared_ptr<AVMAsset>> asset_;
    AVMAtomicProperty<TrackPipelines> trackIOPipelines_;
};

} // namespace pellix
