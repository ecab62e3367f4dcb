// The track pipeline of FFmpeg-readable files: its reader is the FFmpeg video or audio reader.
#pragma once

#include "media/io/AVMAssetTrackIOPipeline.h"

#include <memory>

namespace pellix {

class FFMAssetTrackReader;

class FFMAssetTrackIOPipeline : public AVMAssetTrackIOPipeline {
public:
    // A new video reader for video, an audio reader for anything else.
    std::shared_ptr<AVMAssetTrackReader>
    preferredAssetTrackReaderInstanceForMediaType(uint64_t mediaType) const override;
    // Video and audio readers for those types; the inherited reader for others.
    std::shared_ptr<AVMAssetTrackReader> unconfiguredTrackReaderForMediaType(
            uint64_t mediaType, const std::shared_ptr<AVMAssetTrack>& track,
            const std::shared_ptr<AVMAssetTrackFrameManagementDelegate>& delegate) override;

    // The track reader when it is an FFmpeg reader.
    std::shared_ptr<FFMAssetTrackReader> ffmpegTrackReader() const;
};

} // namespace pellix
