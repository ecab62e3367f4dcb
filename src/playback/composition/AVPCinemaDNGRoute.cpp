/*
 * Turns a CinemaDNG frame folder into a composition with a pipeline and reader options, then sizes
 * its video player by developing the first frame. prepareVolume puts the opened volume into the
 * reader options; videoPlayerForPipeline takes the volume from the pipeline's reader rather than
 * opening the folder again. Failure shows as an error status from the first and as a null player
 * from the second.
 */
#include "playback/composition/AVPCinemaDNGRoute.h"

#include "base/Log.h"
#include "media/image/AVMImage.h"
#include "media/model/AVMMutableComposition.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"
#include "readers/dng/ADBAssetVolumeIOPipeline.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/ADBVideoAssetTrackReader.h"

namespace pellix {

ErrorStatus AVPCinemaDNGRoute::prepareVolume(const AVPCompositionBuild& build, Volume& volume) const
{
    const auto dng = ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(build.url());
    if (!dng || dng->dngFrameURLs().empty()) {
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the CinemaDNG folder " + build.url().string() + " cannot be played: it holds no frames"};
    }
    // The rate is set before the composition is made from the volume, so that assetForMediaVolume
    // works on a volume that has it.
    if (const auto code = metadataFrameRateCode(decodingOptions_)) {
        dng->setVideoFrameRate(*code);
    }
    volume.composition = ADBAssetVolumeIOPipeline::assetForMediaVolume(dng);
    if (!volume.composition) {
        return {ErrorStatus::Outcome::unsupportedMedia,
                "the CinemaDNG folder " + build.url().string() + " cannot be played: it holds no frames"};
    }
    volume.filePipeline = std::make_shared<ADBAssetVolumeIOPipeline>();
    volume.url = dng->dngFrameDirectoryURL();
    volume.readerOptions = readerOptionsWithDecodingOptions(build, decodingOptions_);
    // Set last, so the volume opened here replaces any entry under the same key in the copied
    // options.
    volume.readerOptions.set(kADBCinemaDNGVolumeObjectKey, Value(std::static_pointer_cast<Object>(dng)));
    return {};
}

std::shared_ptr<AVPVideoFramePlayer>
AVPCinemaDNGRoute::videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                          const Volume& volume) const
{
    const auto reader = std::dynamic_pointer_cast<ADBVideoAssetTrackReader>(pipeline->trackReader());
    const auto dng = reader ? reader->rawVolume() : nullptr;
    // A reader of another type, a missing volume and an empty folder all end as a null image,
    // handled once below.
    const auto first = dng && !dng->dngFrameURLs().empty()
                               ? reader->imageForDNGFileAtURL(dng->dngFrameURLs()[0])
                               : nullptr;
    if (!first) {
        logf("CinemaDNG: the first frame of {} cannot be developed", volume.url.string());
        return nullptr;
    }
    return AVPVideoFramePlayer::videoPlayerWithADBAssetVolumeTrackPipeline(pipeline, first->dimensions());
}

} // namespace pellix
