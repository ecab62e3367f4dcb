/*
 * Picks the reader for a track: video gets an AVPAppleAssetVideoTrackReader made with the track
 * and delegate, and other media types go to the base pipeline. The video reader comes back
 * unconfigured, so configureReaderWithVolumeAtURL must run before it can decode.
 */
#include "readers/platform/AVPAppleAssetTrackIOPipeline.h"

#include "media/time/AVMMediaType.h"
#include "readers/platform/AVPAppleAssetVideoTrackReader.h"

namespace pellix {

std::shared_ptr<AVMAssetTrackReader> AVPAppleAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(
        uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    if (mediaType != AVMMediaTypeVideo)
        return AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(mediaType, track, delegate);
    return AVMAssetTrackReader::assetTrackReaderWithAssetTrack<AVPAppleAssetVideoTrackReader>(track,
                                                                                              delegate);
}

} // namespace pellix
