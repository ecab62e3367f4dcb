/*
 * Builds one track pipeline per track of an asset, on the calling thread or on the global queue,
 * and passes fill requests and frame limits on to the pipelines it stores. A build collects its
 * pipelines in a local list and then replaces the stored asset and list, so pipelines of an
 * earlier build are released unless someone else holds them.
 */
#include "media/io/AVMAssetIOPipeline.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "media/model/AVMAssetTrack.h"

namespace pellix {

AVMAssetIOPipeline::AVMAssetIOPipeline() = default;
AVMAssetIOPipeline::~AVMAssetIOPipeline() = default;

std::shared_ptr<AVMAssetTrackIOPipeline> AVMAssetIOPipeline::defaultTrackPipelineInstance() const
{
    return std::make_shared<AVMAssetTrackIOPipeline>();
}

void AVMAssetIOPipeline::buildTrackPipelines(const std::shared_ptr<AVMAsset>& asset)
{
    TrackPipelines pipelines;
    if (asset) {
        for (const auto& track : asset->tracks()) {
            // A null instance from an override skips the track, so stored pipelines need not line
            // up with the asset's tracks.
            auto pipeline = defaultTrackPipelineInstance();
            if (pipeline) {
                pipeline->adoptPreferredReaderForTrack(track);
                pipelines.push_back(std::move(pipeline));
            }
        }
    }
    setAsset(asset);
    setTrackIOPipelines(std::move(pipelines));
}

void AVMAssetIOPipeline::buildPipelineAsynchronouslyForAsset(const std::shared_ptr<AVMAsset>& asset,
                                                             std::function<void()> completion)
{
    // The task must own the object while it runs. Without a shared owner nothing is built and the
    // completion is not called.
    auto self = weak_from_this().lock();
    if (!self) {
        logLine("an asset pipeline builds asynchronously only when shared ownership holds it");
        return;
    }
    GlobalQueue::shared().async([self, asset, completion = std::move(completion)] {
        self->buildTrackPipelines(asset);
        if (completion) {
            completion();
        }
    });
}

void AVMAssetIOPipeline::fillAllPipelinesToCapacity()
{
    for (const auto& pipeline : trackIOPipelines()) {
        if (auto reader = pipeline->trackReader()) {
            reader->readNextDataSegment();
        }
    }
}

void AVMAssetIOPipeline::updateMediaFrameCapacityForTrackPipelinesOfMediaType(uint64_t mediaType,
                                                                              uint64_t capacity)
{
    // Reaches only the pipelines stored at this moment; a later build makes new ones that know
    // nothing of this capacity.
    for (const auto& pipeline : trackIOPipelines()) {
        auto track = pipeline->assetTrack();
        if (track && track->mediaType() == mediaType) {
            pipeline->updateChannelMediaFrameLimit(capacity);
        }
    }
}

} // namespace pellix
