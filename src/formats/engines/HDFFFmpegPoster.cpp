// The FFmpeg utility's poster: the first decoded frame of the file's first video track.
#include "formats/engines/HDFFFmpegUtility.h"

#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMMediaType.h"
#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "readers/ffmpeg/FFMAssetFileIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackIOPipeline.h"
#include "readers/ffmpeg/FFMAssetTrackReader.h"

#include <cstdint>

namespace pellix {
namespace {

std::shared_ptr<AVMImage> firstFrameImage(const std::vector<AVMAssetTrackReader::FrameRef>& frames)
{
    if (frames.empty())
        return nullptr;
    const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames.front());
    return video ? video->coreVideoCapableImage() : nullptr;
}

} // namespace

// The image is handed over at its decoded size: the media foundation has no picture scaler yet.
void HDFFFmpegUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t, HDFPosterHandler handler) const
{
    if (!handler)
        return;
    const auto asset = FFMAssetFileIOPipeline::pictureAssetForMediaFileAtURL(url);
    std::shared_ptr<AVMAssetTrack> videoTrack;
    for (const auto& track : asset ? asset->tracks() : AVMAsset::TrackList{}) {
        if (track && track->mediaType() == AVMMediaTypeVideo) {
            videoTrack = track;
            break;
        }
    }
    if (!videoTrack) {
        handler(nullptr);
        return;
    }
    FFMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<FFMAssetFileIOPipeline>(
            {videoTrack}, url, Dictionary{}, [asset, handler](AVMAssetIOPipeline::TrackPipelines pipelines) {
                for (const auto& pipeline : pipelines) {
                    const auto ffmpegPipeline = std::dynamic_pointer_cast<FFMAssetTrackIOPipeline>(pipeline);
                    const auto reader = ffmpegPipeline ? ffmpegPipeline->ffmpegTrackReader() : nullptr;
                    const auto track = pipeline ? pipeline->assetTrack() : nullptr;
                    if (reader && track && track->mediaType() == AVMMediaTypeVideo) {
                        reader->asynchronuslyReadAndDecodeNextDataFramesForAssetTrack(
                                track,
                                [pipeline, handler](std::vector<AVMAssetTrackReader::FrameRef> frames) {
                                    handler(firstFrameImage(frames));
                                });
                        return;
                    }
                }
                handler(nullptr);
            });
}

} // namespace pellix
