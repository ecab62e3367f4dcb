// The route of clips a reader opens as files: the reader's file pipeline reads the clip into an
// asset, the asset's first video track gets a track pipeline configured with the reader options,
// and a frame player from the route's factory plays it from the stream's start offset. A clip
// without a video track has no picture; the audio step follows.
#pragma once

#include "base/Dictionary.h"
#include "media/io/AVMTrackReaderFacts.h"
#include "playback/composition/AVPCompositionRoute.h"

#include <memory>
#include <string>
#include <vector>

namespace pellix {

class AVMAssetFileIOPipeline;
class AVMAssetTrackIOPipeline;
class AVPVideoFramePlayer;

class AVPReaderVideoRoute : public AVPCompositionRoute {
public:
    using PlayerFactory = std::function<std::shared_ptr<AVPVideoFramePlayer>(
            const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, const AVMTrackReaderFacts& facts)>;

    // With a reason, a clip the pipeline reads no video from fails with it instead of going on
    // to the audio step. The option overrides replace reader options of the same keys.
    AVPReaderVideoRoute(std::shared_ptr<AVMAssetFileIOPipeline> filePipeline, PlayerFactory playerFactory,
                        std::string noPictureReason = {}, Dictionary readerOptionOverrides = {});

    void addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                        VideoStepCompletion completion) const override;

private:
    using TrackPipelines = std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>;
    static ErrorStatus adoptVideoPipelines(AVPCompositionBuild& build, const TrackPipelines& pipelines,
                                           const PlayerFactory& playerFactory);

    std::shared_ptr<AVMAssetFileIOPipeline> filePipeline_;
    PlayerFactory playerFactory_;
    std::string noPictureReason_;
    Dictionary readerOptionOverrides_;
};

} // namespace pellix
