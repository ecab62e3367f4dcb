// The route of a CinemaDNG frame folder: its volume (at the metadata's "Frame Rate" when the
// decoding options carry one), read by the CinemaDNG reader, played at the size of its first
// frame as developed. The sound comes from the external audio files only.
#pragma once

#include "playback/composition/AVPVolumeVideoRoute.h"

namespace pellix {

class AVPCinemaDNGRoute : public AVPVolumeVideoRoute {
public:
    explicit AVPCinemaDNGRoute(Dictionary decodingOptions) : decodingOptions_(std::move(decodingOptions)) {}

    URLList audioFileURLs(const std::filesystem::path&, const URLList& external) const override
    {
        return external;
    }

protected:
    ErrorStatus prepareVolume(const AVPCompositionBuild& build, Volume& volume) const override;
    std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                           const Volume& volume) const override;

private:
    Dictionary decodingOptions_;
};

} // namespace pellix
