#include "playback/composition/AVPImageVolumeRoute.h"

#include "media/model/AVMMutableComposition.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeIOPipeline.h"

namespace pellix {

AVPImageVolumeRoute::AVPImageVolumeRoute(std::shared_ptr<AVPImageVolume> volume, Dictionary decodingOptions)
    : volume_(std::move(volume)), decodingOptions_(std::move(decodingOptions))
{
}

ErrorStatus AVPImageVolumeRoute::prepareVolume(const AVPCompositionBuild& build, Volume& volume) const
{
    const auto composition = AVPImageVolumeIOPipeline::assetForImageVolume(volume_);
    if (!composition) {
        const std::string folder = volume_ ? volume_->volumeURL().string() : build.url().string();
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the picture sequence " + folder + " cannot be played: it has no pictures"};
    }
    volume.composition = composition;
    volume.filePipeline = AVPImageVolumeIOPipeline::ioPipelineForImageVolume(volume_);
    volume.url = volume_->volumeURL();
    volume.readerOptions = readerOptionsWithDecodingOptions(build, decodingOptions_);
    volume.readerOptions.editableSettings().set(kAVPImageVolumeObjectKey,
                                                Value(std::static_pointer_cast<Object>(volume_)));
    return {};
}

std::shared_ptr<AVPVideoFramePlayer>
AVPImageVolumeRoute::videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                            const Volume&) const
{
    return AVPVideoFramePlayer::videoPlayerWithImageVolumeTrackPipeline(pipeline, volume_->nativeSize());
}

} // namespace pellix
