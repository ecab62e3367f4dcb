/*
 * Chooses the reader for each media type and answers how many frames playback must have buffered.
 * Video gets the picture-decoding reader, made bare or with its track and delegate; for other
 * types the second form is left to the base class.
 */
#include "readers/image/AVPImageVolumeTrackIOPipeline.h"

#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "readers/image/AVPImageVolumeVideoTrackReader.h"

namespace pellix {

std::shared_ptr<AVMAssetTrackReader>
AVPImageVolumeTrackIOPipeline::preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<AVPImageVolumeVideoTrackReader>();
    }
    return std::make_shared<AVPImageVolumeTrackReader>();
}

std::shared_ptr<AVMAssetTrackReader> AVPImageVolumeTrackIOPipeline::unconfiguredTrackReaderForMediaType(
        uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<AVPImageVolumeVideoTrackReader>(track, delegate);
    }
    return AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(mediaType, track, delegate);
}

uint64_t AVPImageVolumeTrackIOPipeline::mediaFramesNeededForSmoothPlayback() const
{
    // INT64_MAX marks a count not yet worked out; once another value is stored, the track is not
    // asked again.
    if (cached_.load() == uint64_t(INT64_MAX)) {
        const auto track = assetTrack();
        uint64_t frames = 0;
        if (track) {
            const AVMFramesPerSeconds rate = track->naturalFrameRate();
            // Multiplied before the whole-number division: 30000 frames in 1001 seconds give 60000
            // / 1001 = 59. A zero divisor is replaced by 1.
            frames = 2 * rate.frames / (rate.realSeconds ? rate.realSeconds : 1);
        }
        cached_.store(frames);
    }
    return 0;
}

} // namespace pellix
