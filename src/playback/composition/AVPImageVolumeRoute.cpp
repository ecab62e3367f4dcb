#include "playback/composition/AVPImageVolumeRoute.h"

#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "readers/ReaderCatalog.h"

namespace pellix {

AVPImageVolumeRoute::AVPImageVolumeRoute(std::shared_ptr<AVPImageVolume> volume, Dictionary decodingOptions)
    : volume_(std::move(volume)), decodingOptions_(std::move(decodingOptions))
{
}

ErrorStatus AVPImageVolumeRoute::prepareVolume(const AVPCompositionBuild& build, Volume& volume) const
{
    volume.readerOptions = readerOptionsWithDecodingOptions(build, decodingOptions_);
    if (!ReaderCatalog::openImageVolume(volume_, volume)) {
        const std::string folder = volume_ ? volume.url.string() : build.url().string();
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the picture sequence " + folder + " cannot be played: it has no pictures"};
    }
    return {};
}

std::shared_ptr<AVPVideoFramePlayer>
AVPImageVolumeRoute::videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                            const Volume&) const
{
    return AVPVideoFramePlayer::videoPlayerWithImageVolumeTrackPipeline(
            pipeline, ReaderCatalog::nativeSizeOfImageVolume(*volume_));
}

} // namespace pellix
