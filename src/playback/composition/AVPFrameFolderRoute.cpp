/*
 * Leaves to family_ whatever depends on the kind of frame folder: its audio files, opening its
 * volume and the size of its first picture. The Volume filled by prepareVolume() is what
 * videoPlayerForPipeline() needs to find that size.
 */
#include "playback/composition/AVPFrameFolderRoute.h"

#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionBuild.h"

namespace pellix {

AVPFrameFolderRoute::URLList AVPFrameFolderRoute::audioFileURLs(const std::filesystem::path& folder,
                                                                const URLList& external) const
{
    return family_.audioFileURLs(folder, external);
}

ErrorStatus AVPFrameFolderRoute::prepareVolume(const AVPCompositionBuild& build, Volume& volume) const
{
    const AVMFrameFolderFamily::Request request{build.url(), decodingOptions_,
                                                readerOptionsWithDecodingOptions(build, decodingOptions_),
                                                metadataFrameRateCode(decodingOptions_)};
    // The family's status is passed on unchanged; `volume` is the output.
    return family_.openVolume(request, volume);
}

std::shared_ptr<AVPVideoFramePlayer>
AVPFrameFolderRoute::videoPlayerForPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                            const Volume& volume) const
{
    const auto size = family_.firstPictureSize(*pipeline, volume);
    // Without a first picture size no player is made, so callers must handle null.
    return size ? AVPVideoFramePlayer::videoPlayerWithTrackPipeline(pipeline, *size) : nullptr;
}

} // namespace pellix
