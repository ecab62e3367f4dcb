// The FFmpeg utility's poster: the first decoded frame of the file's first video track.
#include "formats/engines/HDFFFmpegUtility.h"

#include "formats/HDFPosterImage.h"

#include "media/image/AVMImage.h"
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

// Looks at the first frame only: if that is not a video frame the result is null, even when a
// later one is.
std::shared_ptr<AVMImage> firstFrameImage(const std::vector<AVMAssetTrackReader::FrameRef>& frames)
{
    if (frames.empty())
        return nullptr;
    const auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frames.front());
    return video ? video->coreVideoCapableImage() : nullptr;
}

} // namespace

// The picture is halved (Lanczos) until it is no wider than the maximum; a frame that cannot be
// scaled is handed over as decoded.
void HDFFFmpegUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const
{
    if (!handler)
        return;
    const auto asset = FFMAssetFileIOPipeline::pictureAssetForMediaFileAtURL(url);
    std::shared_ptr<AVMAssetTrack> videoTrack;
    // A missing asset is treated as one without tracks, so it ends in the null reply below. The
    // list made by the conditional lives until the loop is over.
    for (const auto& track : asset ? asset->tracks() : AVMAsset::TrackList{}) {
        if (track && track->mediaType() == AVMMediaTypeVideo) {
            videoTrack = track;
            break;
        }
    }
    if (!videoTrack) {
        // This reply comes before the method returns; the others come from the pipeline callbacks.
        handler(nullptr);
        return;
    }
    // Only the chosen track is passed on, so no pipelines are built for sound or further video
    // tracks. The callback does not read the asset it captures; the capture keeps the asset alive
    // for as long as the callback exists.
    FFMAssetFileIOPipeline::asynchronuslyBuildTrackPipelinesForAssetTracks<FFMAssetFileIOPipeline>(
            {videoTrack}, url, Dictionary{},
            [asset, handler, maximumImageWidth](AVMAssetIOPipeline::TrackPipelines pipelines) {
                // The first pipeline with an FFmpeg reader and a video track takes the job, and
                // the return after it keeps the handler from also getting the null below.
                for (const auto& pipeline : pipelines) {
                    const auto ffmpegPipeline = std::dynamic_pointer_cast<FFMAssetTrackIOPipeline>(pipeline);
                    const auto reader = ffmpegPipeline ? ffmpegPipeline->ffmpegTrackReader() : nullptr;
                    const auto track = pipeline ? pipeline->assetTrack() : nullptr;
                    if (reader && track && track->mediaType() == AVMMediaTypeVideo) {
                        // Capturing the pipeline keeps it alive until the decoded frames arrive,
                        // after this loop's own list may be gone.
                        reader->asynchronuslyReadAndDecodeNextDataFramesForAssetTrack(
                                track, [pipeline, handler, maximumImageWidth](
                                               std::vector<AVMAssetTrackReader::FrameRef> frames) {
                                    handler(HDFScaledPosterImage(firstFrameImage(frames), maximumImageWidth));
                                });
                        return;
                    }
                }
                handler(nullptr);
            });
}

} // namespace pellix
