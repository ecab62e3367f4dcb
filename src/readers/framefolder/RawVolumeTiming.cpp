/*
 * Turns a clip's frame rate into the numbers its composition is built from. The time base and the
 * track rate both start from the same rounding step, so they agree on the whole rate and on 1000
 * or 1001 seconds. The composition is made in that time base, one tick to a frame, and its video
 * track then gets the rate. No state is kept between calls.
 */
#include "readers/framefolder/RawVolumeTiming.h"

#include "media/model/AVMMutableComposition.h"
#include "media/model/AVMMutableCompositionTrack.h"
#include "media/time/AVMMediaType.h"

#include <cmath>

namespace pellix {

namespace {

struct RoundedRate {
    float whole;
    uint64_t seconds;
};

RoundedRate roundedRate(std::optional<float> framesPerSecond)
{
    const float f = framesPerSecond && std::isfinite(*framesPerSecond) && *framesPerSecond > 0
                            ? *framesPerSecond
                            : 25.0f;
    const float r = std::roundf(f);
    // The comparison is exact: 29.97 gives {30, 1001}, 24 gives {24, 1000}.
    return {r, r != f ? 1001u : 1000u};
}

} // namespace

AVMSecondsPerClockTicks RawVolumeTiming::timeBaseForRate(std::optional<float> framesPerSecond)
{
    const RoundedRate rate = roundedRate(framesPerSecond);
    // At 29.97 a tick lasts 1001/30000 of a second, which is one frame.
    return AVMTimeBaseMake(rate.seconds, uint64_t(1000.0f * rate.whole));
}

AVMFramesPerSeconds RawVolumeTiming::naturalRateForRate(std::optional<float> framesPerSecond)
{
    const RoundedRate rate = roundedRate(framesPerSecond);
    return AVMFramesPerSecondsMakeWithRealAndNominal(uint64_t(1000.0f * rate.whole), 1000, rate.seconds);
}

std::shared_ptr<AVMMutableComposition>
RawVolumeTiming::compositionForRate(std::optional<float> framesPerSecond, uint64_t frameCount)
{
    if (frameCount == 0) {
        return nullptr;
    }
    // The duration counts ticks, so the frame count goes in as it is: 48 frames at 24 make 48
    // ticks of 1000/24000, two seconds.
    auto composition = AVMMutableComposition::mutableCompositionWithTimeBaseDurationInTimeBaseUnits(
            timeBaseForRate(framesPerSecond), frameCount);
    if (!composition) {
        return nullptr;
    }
    auto track =
            composition->addMutableTrackOfMediaType(AVMMediaTypeVideo, composition->naturalTimeRange(), 0);
    // Without a track the composition is still returned, so a non-null result does not prove there
    // is one.
    if (track) {
        const AVMFramesPerSeconds rate = naturalRateForRate(framesPerSecond);
        track->setNaturalFrameRate(rate);
        track->setPlaybackFrameRate(rate);
    }
    return composition;
}

std::optional<float> RawVolumeTiming::framesPerSecondOfCode(uint32_t videoFrameRate)
{
    if (videoFrameRate == 0) {
        return std::nullopt;
    }
    const AVMFramesPerSeconds rate = AVMFramesPerSecondsMakeWithFrameRate(videoFrameRate);
    if (!AVMFramesPerSecondsIsValid(rate)) {
        return std::nullopt;
    }
    return float(double(rate.frames) / double(rate.nominalSeconds));
}

AVMTimeRange RawVolumeTiming::frameTimeRange(uint64_t index)
{
    return AVMTimeRangeMake(index, 1, AVMTimeBaseMake(kAVMFpsGlobal.realSeconds, kAVMFpsGlobal.frames));
}

} // namespace pellix
