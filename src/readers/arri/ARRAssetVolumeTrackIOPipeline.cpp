/*
 * Chooses the track reader by media type. Video gets an ARRVideoAssetTrackReader, either bare as
 * the preferred instance or built with its track and delegate.
 */
#include "readers/arri/ARRAssetVolumeTrackIOPipeline.h"

#include "media/time/AVMMediaType.h"
#include "readers/arri/ARRAssetTrackReader.h"
#include "readers/arri/ARRVideoAssetTrackReader.h"

namespace pellix {

std::shared_ptr<AVMAssetTrackReader>
ARRAssetVolumeTrackIOPipeline::preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<ARRVideoAssetTrackReader>();
    }
    // Stands in for every type but video, so the caller gets a reader object rather than null.
    return std::make_shared<ARRAssetTrackReader>();
}

std::shared_ptr<AVMAssetTrackReader> ARRAssetVolumeTrackIOPipeline::unconfiguredTrackReaderForMediaType(
        uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<ARRVideoAssetTrackReader>(track, delegate);
    }
    // Types other than video keep the general pipeline's choice, made from the same track and
    // delegate.
    return AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(mediaType, track, delegate);
}

} // namespace pellix
