/*
 * Picks the FFmpeg video or audio reader by media type, either bare or bound to a track and its
 * delegate.
 */
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"

#include "media/time/AVMMediaType.h"
#include "readers/ffmpeg/FFMAudioAssetTrackReader.h"
#include "readers/ffmpeg/FFMVideoAssetTrackReader.h"

namespace pellix {

std::shared_ptr<AVMAssetTrackReader>
FFMAssetTrackIOPipeline::preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const
{
    // Only video is tested here, so an unknown type gets an audio reader, whereas
    // unconfiguredTrackReaderForMediaType passes it to the base class.
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<FFMVideoAssetTrackReader>();
    }
    return std::make_shared<FFMAudioAssetTrackReader>();
}

std::shared_ptr<AVMAssetTrackReader> FFMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(
        uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
        const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate)
{
    if (mediaType == AVMMediaTypeAudio) {
        return std::make_shared<FFMAudioAssetTrackReader>(track, delegate);
    }
    if (mediaType == AVMMediaTypeVideo) {
        return std::make_shared<FFMVideoAssetTrackReader>(track, delegate);
    }
    return AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(mediaType, track, delegate);
}

std::shared_ptr<FFMAssetTrackReader> FFMAssetTrackIOPipeline::ffmpegTrackReader() const
{
    // The cast gives null when there is no reader or it belongs to another family, so callers must
    // test the result.
    return std::dynamic_pointer_cast<FFMAssetTrackReader>(trackReader());
}

} // namespace pellix
