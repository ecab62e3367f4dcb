/*
 * Chooses the reader for a media type: both overrides make a REDVideoAssetTrackReader for video
 * and pass anything else to the base class.
 */
#include "readers/red/REDAssetTrackIOPipeline.h"

#include "media/time/AVMMediaType.h"
#include "readers/red/REDVideoAssetTrackReader.h"

namespace pellix {

std::shared_ptr<AVMAssetTrackReader>
REDAssetTrackIOPipeline::preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<REDVideoAssetTrackReader>();
    }
    return AVMAssetTrackIOPipeline::preferredAssetTrackReaderInstanceForMediaType(mediaType);
}

// Unlike the preferred instance above, which is built without arguments, this reader is given its
// track and delegate at construction. Both methods test for the same media type and should change
// together.
std::shared_ptr<AVMAssetTrackReader> REDAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(
        uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<REDVideoAssetTrackReader>(track, delegate);
    }
    return AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(mediaType, track, delegate);
}

} // namespace pellix
