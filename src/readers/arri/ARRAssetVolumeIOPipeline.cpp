/*
 * Times an ARRIRAW volume by its first frame and hands rate and frame count to RawVolumeTiming,
 * which makes the composition.
 */
#include "readers/arri/ARRAssetVolumeIOPipeline.h"

#include "media/model/AVMMutableComposition.h"
#include "readers/arri/ARRAssetVolumeTrackIOPipeline.h"
#include "readers/arri/ARRDecodeQueue.h"
#include "readers/arri/ARRVideoAssetTrackReader.h"
#include "readers/arri/ARRVolume.h"
#include "readers/framefolder/RawVolumeTiming.h"

namespace pellix {

std::shared_ptr<AVMMutableComposition>
ARRAssetVolumeIOPipeline::assetForMediaVolume(const std::shared_ptr<ARRVolume>& volume,
                                              std::optional<float> rateWithoutHeader)
{
    if (!volume || volume->rawFrameURLs().empty()) {
        return nullptr;
    }
    // The project rate comes in thousandths of a frame per second: 23976 becomes 23.976. A known
    // header rate replaces the caller's.
    const uint64_t thousandths =
            ARRDecodeQueue::projectFPSForRawVolumeWithSampleFileURL(volume->rawFrameURLs().front());
    std::optional<float> rate = rateWithoutHeader;
    if (thousandths != kARRUnknownProjectFPS) {
        rate = float(thousandths) / 1000.0f;
    }
    return RawVolumeTiming::compositionForRate(rate, volume->rawFrameURLs().size());
}

std::shared_ptr<AVMAsset>
ARRAssetVolumeIOPipeline::assetForMediaFileAtURL(const std::filesystem::path& url) const
{
    // No fallback rate is passed, so without a header rate the composition is made from an empty
    // one.
    return assetForMediaVolume(ARRVolume::volumeForURL(url));
}

void ARRAssetVolumeIOPipeline::fillAllPipelinesToCapacity()
{
    for (const auto& pipeline : trackIOPipelines()) {
        auto reader = pipeline ? pipeline->trackReader() : nullptr;
        // The video reader is recognised by its type and skipped; requesting a segment here would
        // start it before its first real read.
        if (reader && !std::dynamic_pointer_cast<ARRVideoAssetTrackReader>(reader)) {
            reader->readNextDataSegment();
        }
    }
}

} // namespace pellix
