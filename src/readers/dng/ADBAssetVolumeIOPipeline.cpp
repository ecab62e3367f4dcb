#include "readers/dng/ADBAssetVolumeIOPipeline.h"

#include "media/model/AVMMutableComposition.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "readers/dng/ADBAssetVolumeTrackIOPipeline.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/RawVolumeTiming.h"

namespace pellix {

namespace {

// The code's frames per second, NTSC codes at their 1000/1001 rate: a 29.97 clip plays at 29.97,
// not 30, so that its sound files stay in step with the frames.
std::optional<float> framesPerSecondOfCode(AVMVideoFrameRate code)
{
    if (code == 0) {
        return std::nullopt;
    }
    const AVMFramesPerSeconds rate = AVMFramesPerSecondsMakeWithFrameRate(code);
    if (!AVMFramesPerSecondsIsValid(rate)) {
        return std::nullopt;
    }
    return float(double(rate.frames) / double(rate.nominalSeconds));
}

} // namespace

std::shared_ptr<AVMMutableComposition>
ADBAssetVolumeIOPipeline::assetForMediaVolume(const std::shared_ptr<ADBCinemaDNGVolume>& volume)
{
    if (!volume) {
        return nullptr;
    }
    const auto frames = volume->dngFrameURLs();
    return RawVolumeTiming::compositionForRate(framesPerSecondOfCode(volume->videoFrameRate()),
                                               frames.size());
}

std::shared_ptr<AVMAsset>
ADBAssetVolumeIOPipeline::assetForMediaFileAtURL(const std::filesystem::path& url) const
{
    return assetForMediaVolume(ADBCinemaDNGVolume::volumeFromDNGFrameDirectoryURL(url));
}

void ADBAssetVolumeIOPipeline::fillAllPipelinesToCapacity()
{
    for (const auto& pipeline : trackIOPipelines()) {
        if (auto reader = pipeline ? pipeline->trackReader() : nullptr) {
            reader->readNextDataSegment();
        }
    }
}

} // namespace pellix
