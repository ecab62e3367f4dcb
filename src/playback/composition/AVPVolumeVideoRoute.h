// The route of frame folders (picture sequences, CinemaDNG, ARRIRAW): a kind of folder makes its
// volume's composition and the options its reader needs, the composition's video track gets a
// track pipeline from the kind's file pipeline, and the kind's frame player plays it from zero.
#pragma once

#include "base/Dictionary.h"
#include "media/io/AVMFrameFolderFamily.h"
#include "playback/composition/AVPCompositionRoute.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace pellix {

class AVMAsset;
class AVMAssetFileIOPipeline;
class AVMAssetTrackIOPipeline;
class AVPVideoFramePlayer;

class AVPVolumeVideoRoute : public AVPCompositionRoute {
public:
    void addVideoPlayer(const std::shared_ptr<AVPCompositionBuild>& build,
                        VideoStepCompletion completion) const override;

protected:
    // What a kind of folder hands to the common steps.
    using Volume = AVMFrameFolderFamily::Volume;

    // The volume of the folder; an error (with the folder named) when it has nothing to play.
    virtual ErrorStatus prepareVolume(const AVPCompositionBuild& build, Volume& volume) const = 0;
    // The frame player over the configured video pipeline; null (after one log line) when none
    // can be made.
    virtual std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                           const Volume& volume) const = 0;

    // The build's reader options (external options, transformer, GPU flag) with the decoding
    // options over them.
    static AVMReaderOptions readerOptionsWithDecodingOptions(const AVPCompositionBuild& build,
                                                             const Dictionary& decodingOptions);
    // The decoding options' metadata "Frame Rate" code, unless it is missing or "Unknown".
    static std::optional<uint32_t> metadataFrameRateCode(const Dictionary& decodingOptions);

private:
    ErrorStatus
    adoptVideoPipelines(AVPCompositionBuild& build, const Volume& volume,
                        const std::vector<std::shared_ptr<AVMAssetTrackIOPipeline>>& pipelines) const;
};

} // namespace pellix
