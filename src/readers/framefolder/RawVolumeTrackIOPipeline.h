// The track pipeline of a frame-folder family's clips, made for the family's video
// reader and plain reader: video tracks are read by the video reader; the engine never waits for a
// number of queued frames before presenting.
#pragma once

#include "media/io/AVMAssetTrackIOPipeline.h"
#include "media/time/AVMMediaType.h"

#include <memory>

namespace pellix {

template <class VideoReader, class PlainReader>
class RawVolumeTrackIOPipeline : public AVMAssetTrackIOPipeline {
public:
    // The video reader for video, the family's plain reader otherwise.
    std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const override
    {
        if (mediaType == AVMMediaTypeVideo) {
            return std::make_shared<VideoReader>();
        }
        return std::make_shared<PlainReader>();
    }
    // The video reader for video, the base's answer otherwise.
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override
    {
        if (mediaType == AVMMediaTypeVideo) {
            return std::make_shared<VideoReader>(track, delegate);
        }
        return AVMAssetTrackIOPipeline::unconfiguredTrackReaderForMediaType(mediaType, track, delegate);
    }
    uint64_t mediaFramesNeededForSmoothPlayback() const override { return 0; }
};

} // namespace pellix
