// The video track pipeline of a picture sequence, built as a load builds it, for the tests that
// play one below the application.
#pragma once

#include "media/io/AVMAssetFileIOPipeline.h"
#include "media/io/IoTestSupport.h"
#include "media/model/AVMMutableComposition.h"
#include "playback/AVPPlaybackConstants.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeIOPipeline.h"

#include <memory>

namespace pellix::test {

// The composition (which owns the track) and the video track pipeline built over it.
struct ImageVolumePipeline {
    std::shared_ptr<AVMMutableComposition> asset;
    std::shared_ptr<AVMAssetTrackIOPipeline> pipeline;
};

// The pipeline is null when the sequence gives no composition or no track pipeline.
inline ImageVolumePipeline buildImageVolumePipeline(const std::shared_ptr<AVPImageVolume>& volume,
                                                    Dictionary options = {})
{
    ImageVolumePipeline built{AVPImageVolumeIOPipeline::assetForImageVolume(volume), nullptr};
    if (!built.asset)
        return built;
    options.set(kAVPImageVolumeObjectKey, std::static_pointer_cast<Object>(volume));
    const auto pipelines = await<AVMAssetIOPipeline::TrackPipelines>([&](auto done) {
        AVMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<AVPImageVolumeIOPipeline>(
                built.asset->tracks(), volume->volumeURL(), options, done);
    });
    built.pipeline = pipelines.empty() ? nullptr : pipelines[0];
    return built;
}

} // namespace pellix::test
