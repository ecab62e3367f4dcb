/*
 * Turns an image volume into the composition that the engine plays. The frame list fixes the
 * duration and the volume's rate fixes the time base, then one video track is laid over the whole
 * natural time range. The pipeline object only holds the volume; building the composition is
 * static and needs no instance.
 */
#include "readers/image/AVPImageVolumeIOPipeline.h"

#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "media/time/AVMMediaType.h"
#include "media/time/AVMSecondsPerClockTicks.h"
#include "readers/image/AVPImageVolume.h"
#include "readers/image/AVPImageVolumeTrackIOPipeline.h"

namespace pellix {

std::shared_ptr<AVMMutableComposition>
AVPImageVolumeIOPipeline::assetForImageVolume(const std::shared_ptr<AVPImageVolume>& volume)
{
    const auto frames = volume ? volume->rawFrameURLs() : AVPImageVolume::URLList{};
    if (frames.empty()) {
        return nullptr;
    }
    // Written back to the volume, so later readers of its rate see the one the composition was
    // built with.
    if (volume->videoFrameRate() == 0) {
        volume->setVideoFrameRate(kDefaultImageVolumeFrameRate);
    }
    AVMFramesPerSeconds rate = AVMFramesPerSecondsMakeWithFrameRate(volume->videoFrameRate());
    // A rate that is set but not valid is replaced for this composition only; the volume keeps its
    // own value.
    if (!AVMFramesPerSecondsIsValid(rate)) {
        rate = AVMFramesPerSecondsMakeWithFrameRate(kDefaultImageVolumeFrameRate);
    }
    // One tick of the time base is one frame.
    const auto timeBase = AVMTimeBaseMake(rate.nominalSeconds, rate.frames);
    // The duration is counted in ticks of that time base, so 48 pictures make 48 units at whatever
    // rate.
    auto composition = AVMMutableComposition::mutableCompositionWithTimeBaseDurationInTimeBaseUnits(
            timeBase, frames.size());
    // A composition without its video track is not handed out.
    if (!composition || !addVideoTrackToComposition(composition, rate)) {
        return nullptr;
    }
    return composition;
}

std::shared_ptr<AVMMutableCompositionTrack> AVPImageVolumeIOPipeline::addVideoTrackToComposition(
        const std::shared_ptr<AVMMutableComposition>& composition, AVMFramesPerSeconds naturalFrameRate)
{
    if (!composition) {
        return nullptr;
    }
    auto track =
            composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, composition->naturalTimeRange(), 0);
    if (track) {
        track->setNaturalFrameRate(naturalFrameRate);
        track->setPlaybackFrameRate(naturalFrameRate);
    }
    return track;
}

std::shared_ptr<AVPImageVolumeIOPipeline>
AVPImageVolumeIOPipeline::ioPipelineForImageVolume(std::shared_ptr<AVPImageVolume> volume)
{
    auto pipeline = std::make_shared<AVPImageVolumeIOPipeline>();
    pipeline->setImageVolume(std::move(volume));
    return pipeline;
}

} // namespace pellix
