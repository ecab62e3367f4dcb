/*
 * Chooses the reader for a CinemaDNG track by its media type, either as a bare object or bound to
 * a track and the delegate that takes its frames.
 */
#include "readers/dng/ADBAssetVolumeTrackIOPipeline.h"

#include "media/time/AVMMediaType.h"
#include "readers/dng/ADBAssetTrackReader.h"
#include "readers/dng/ADBVideoAssetTrackReader.h"

namespace pellix {

std::shared_ptr<AVMAssetTrackReader>
ADBAssetVolumeTrackIOPipeline::preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<ADBVideoAssetTrackReader>();
    }
    return std::make_shared<ADBAssetTrackReader>();
}

std::shared_ptr<AVMAssetTrackReader> ADBAssetVolumeTrackIOPipeline::unconfiguredTrackReaderForMediaType(
        uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<ADBVideoAssetTrackReader>(track, delegate);
    }
    // Types other than video go to the general pipeline here, not to ADBAssetTrackReader as above.
    return AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(mediaType, track, delegate);
}

} // namespace pellix
