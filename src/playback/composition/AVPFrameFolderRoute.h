// The route of a frame folder whose reader family opens it: the family's frame-folder code makes
// the volume and measures its first picture; the common volume steps build and play it.
#pragma once

#include "playback/composition/AVPVolumeVideoRoute.h"

namespace pellix {

class AVMFrameFolderFamily;

class AVPFrameFolderRoute : public AVPVolumeVideoRoute {
public:
    AVPFrameFolderRoute(const AVMFrameFolderFamily& family, Dictionary decodingOptions)
        : family_(family), decodingOptions_(std::move(decodingOptions))
    {
    }

    URLList audioFileURLs(const std::filesystem::path& folder, const URLList& external) const override;

protected:
    ErrorStatus prepareVolume(const AVPCompositionBuild& build, Volume& volume) const override;
    std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                           const Volume& volume) const override;

private:
    const AVMFrameFolderFamily& family_;
    Dictionary decodingOptions_;
};

} // namespace pellix
