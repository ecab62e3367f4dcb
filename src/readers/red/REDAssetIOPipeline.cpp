/*
 * Turns a clip file into a composition by asking REDDecodeQueue for its frame rate and frame
 * count. The rate becomes a whole-number fraction that serves both as the composition's time base,
 * one unit per frame, and as the track's natural and playback rate. When pipelines are filled, RED
 * readers are passed over and other readers get a request.
 */
#include "readers/red/REDAssetIOPipeline.h"

#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "media/time/AVMMediaType.h"
#include "readers/red/REDAssetTrackIOPipeline.h"
#include "readers/red/REDAssetTrackReader.h"
#include "readers/red/REDDecodeQueue.h"

#include <cmath>

namespace pellix {

namespace {

// A rate of f frames per second plays at r = round(f), NTSC style (1001 seconds) when r is not f.
struct RoundedRate {
    uint64_t thousandFrames;
    uint64_t seconds;
};

// 23.976 rounds to 24 and gives 24000 frames in 1001 seconds; 25 equals its rounded value and
// gives 25000 in 1000.
RoundedRate roundedRate(float framesPerSecond)
{
    const float whole = std::roundf(framesPerSecond);
    return {uint64_t(1000.0f * whole), whole != framesPerSecond ? 1001u : 1000u};
}

} // namespace

AVMTimeRange REDAssetIOPipeline::frameTimeRange(uint64_t index)
{
    return AVMTimeRangeMake(index, 1, AVMTimeBaseMake(kAVMFpsGlobal.realSeconds, kAVMFpsGlobal.frames));
}

std::shared_ptr<AVMMutableComposition>
REDAssetIOPipeline::assetForR3DFileAtURL(const std::filesystem::path& url)
{
    if (url.empty()) {
        return nullptr;
    }
    // Narrowing to float comes before the whole-number test, so a double such as 24.0000001
    // becomes exactly 24 and counts as a whole rate.
    const auto rate = float(REDDecodeQueue::videoFrameRateForR3DFile(url));
    if (rate == 0.0f || !std::isfinite(rate)) {
        return nullptr;
    }
    const RoundedRate rounded = roundedRate(rate);
    // The time base takes seconds first and frames second, the frame rate below takes them the
    // other way round. The duration is simply the frame count, since one unit is one frame.
    auto composition = AVMMutableComposition::mutableCompositionWithTimeBaseDurationInTimeBaseUnits(
            AVMTimeBaseMake(rounded.seconds, rounded.thousandFrames),
            REDDecodeQueue::videoFramesInR3DFileAtURL(url));
    if (composition) {
        addVideoTrackToComposition(composition, AVMFramesPerSecondsMakeWithRealAndNominal(
                                                        rounded.thousandFrames, 1000, rounded.seconds));
    }
    return composition;
}

std::shared_ptr<AVMMutableCompositionTrack>
REDAssetIOPipeline::addVideoTrackToComposition(const std::shared_ptr<AVMMutableComposition>& composition,
                                               const AVMFramesPerSeconds& naturalFrameRate)
{
    if (!composition) {
        return nullptr;
    }
    // The track spans the composition's whole range, so the duration must be set before this call.
    auto track =
            composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, composition->naturalTimeRange(), 0);
    if (track) {
        track->setNaturalFrameRate(naturalFrameRate);
        track->setPlaybackFrameRate(naturalFrameRate);
    }
    return track;
}

std::shared_ptr<AVMAsset> REDAssetIOPipeline::assetForMediaFileAtURL(const std::filesystem::path& url) const
{
    return assetForR3DFileAtURL(url);
}

void REDAssetIOPipeline::fillAllPipelinesToCapacity()
{
    for (const auto& pipeline : trackIOPipelines()) {
        auto reader = pipeline ? pipeline->trackReader() : nullptr;
        if (reader && !std::dynamic_pointer_cast<REDAssetTrackReader>(reader)) {
            reader->readNextDataSegment();
        }
    }
}

} // namespace pellix
