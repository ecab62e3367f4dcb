#include "readers/dng/ADBAssetVolumeIOPipeline.h"

#include "media/model/AVMMutableComposition.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "readers/dng/ADBAssetVolumeTrackIOPipeline.h"
#include "readers/dng/ADBCinemaDNGVolume.h"
#include "readers/dng/RawVolumeTiming.h"

namespace pellix {

namespace {

// frames ÷ realSeconds of the code's rate; the NTSC bit does not make it fractional.
std::optional<float> framesPerSecondOfCode(AVMVideoFrameRate code)
{
    if (code == 0) {
        return std::nullopt;
    }
    const AVMFramesPerSeconds rate = AVMFramesPerSecondsMakeWithFrameRate(code);
    if (!AVMFramesPerSecondsIsValid(rate)) {
        return std::nullopt;
    }
    return float(rate.frames) / float(rate.realSeconds);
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

std::shared_ptr<AVMAssetTrackIOPipeline> ADBAssetVolumeIOPipeline::trackIOPipelineStub() const
{
    return std::make_shared<ADBAssetVolumeTrackIOPipeline>();
}

std::shared_ptr<AVMAssetTrackIOPipeline> ADBAssetVolumeIOPipeline::defaultTrackPipelineInstance() const
{
    return std::make_shared<ADBAssetVolumeTrackIOPipeline>();
}

std::shared_ptr<AVMAssetTrackIOPipeline> ADBAssetVolumeIOPipeline::defaultTrackIOPipeline() const
{
    return std::make_shared<ADBAssetVolumeTrackIOPipeline>();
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
