/*
 * Turns a CinemaDNG folder into a timed composition and starts the reading of its tracks. The path
 * becomes a volume, whose rate code and number of frames are all the composition is made from.
 */
#include "readers/dng/ADBAssetVolumeIOPipeline.h"

#include "media/model/AVMMutableComposition.h"
#include "readers/dng/ADBAssetVolumeTrackIOPipeline.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/framefolder/RawVolumeTiming.h"

namespace pellix {

std::shared_ptr<AVMMutableComposition>
ADBAssetVolumeIOPipeline::assetForMediaVolume(const std::shared_ptr<ADBCinemaDNGVolume>& volume)
{
    // A folder that gave no volume arrives here as null from assetForMediaFileAtURL.
    if (!volume) {
        return nullptr;
    }
    const auto frames = volume->dngFrameURLs();
    return RawVolumeTiming::compositionForRate(
            RawVolumeTiming::framesPerSecondOfCode(volume->videoFrameRate()), frames.size());
}

std::shared_ptr<AVMAsset>
ADBAssetVolumeIOPipeline::assetForMediaFileAtURL(const std::filesystem::path& url) const
{
    return assetForMediaVolume(ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url));
}

void ADBAssetVolumeIOPipeline::fillAllPipelinesToCapacity()
{
    for (const auto& pipeline : trackIOPipelines()) {
        // Tracks without a pipeline or a reader are skipped, so they do not keep the others from
        // being asked.
        if (auto reader = pipeline ? pipeline->trackReader() : nullptr) {
            reader->readNextDataSegment();
        }
    }
}

} // namespace pellix
