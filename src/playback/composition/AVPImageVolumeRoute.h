// The route of a picture sequence: the image volume's composition, read by the image-sequence
// reader with the decoding options and the volume, played by the image-volume frame player at
// the volume's size. A sequence has no sound of its own.
#pragma once

#include "playback/composition/AVPVolumeVideoRoute.h"

namespace pellix {

class AVPImageVolume;

class AVPImageVolumeRoute : public AVPVolumeVideoRoute {
public:
    AVPImageVolumeRoute(std::shared_ptr<AVPImageVolume> volume, Dictionary decodingOptions);

    URLList audioFileURLs(const std::filesystem::path&, const URLList&) const override { return {}; }

protected:
    ErrorStatus prepareVolume(const AVPCompositionBuild& build, Volume& volume) const override;
    std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                           const Volume& volume) const override;

private:
    std::shared_ptr<AVPImageVolume> volume_;
    Dictionary decodingOptions_;
};

} // namespace pellix
