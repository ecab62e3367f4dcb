/*
 * Holds a clip's start as an offset on the global clock and derives the start frame and start word
 * from it whenever the presentation rate changes. The factories all end in the one that takes both
 * frame and word; it stores the offset before the presentation rate, because setting that rate
 * reads the offset. For display, a playback frame number is first rescaled to the presentation
 * rate, then written as a count, as elapsed time or, with the start frame added, as an absolute
 * frame or timecode.
 */
#include "media/timecode/AVMTimeCodeManager.h"

#include "base/Log.h"
#include "media/time/AVMFrameRate.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMWideArithmetic.h"
#include "media/timecode/AVMTimeCode.h"

#include <fmt/format.h>

namespace pellix {
namespace {

// The frame number `frameNumber` at `playing` counted at `presented` (rounded down).
uint64_t countAtPresentationRate(uint64_t frameNumber, const AVMFramesPerSeconds& presented,
                                 const AVMFramesPerSeconds& playing)
{
    if (playing.frames == 0) {
        logLine("AVMTimeCodeManager: playing rate without frames, frame numbers taken as they are");
        return frameNumber;
    }
    // Multiplying before dividing loses the fraction only once: with 60 frames playing and 30
    // presented, frame 101 gives 3030 / 60 = 50, the same count as frame 100.
    return wide::mulDivFloor({frameNumber, presented.frames}, {playing.frames});
}

} // namespace

AVMTimeCodeManager::AVMTimeCodeManager() = default;

std::shared_ptr<AVMTimeCodeManager> AVMTimeCodeManager::managerWithBCDStartTimecode(AVMBCDTimecode start,
                                                                                    AVMVideoFrameRate rate)
{
    return managerWithTimecodeFrameNumberBcdTimecode(
            AVMTimeCode::timecodeFrameNumberForBCDTimecode(start, rate), start, rate);
}

std::shared_ptr<AVMTimeCodeManager>
AVMTimeCodeManager::managerWithTimecodeFrameNumberVideoFrameRate(uint64_t startFrame, AVMVideoFrameRate rate)
{
    return managerWithTimecodeFrameNumberBcdTimecode(
            startFrame, AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(startFrame, rate), rate);
}

std::shared_ptr<AVMTimeCodeManager>
AVMTimeCodeManager::managerWithTimecodeFrameNumberBcdTimecode(uint64_t startFrame, AVMBCDTimecode start,
                                                              AVMVideoFrameRate rate)
{
    auto manager = std::make_shared<AVMTimeCodeManager>();
    manager->setReferenceVideoFrameRate(rate);
    manager->setReferenceBcdTimecode(start);
    manager->setGlobalFrameOffset(AVMTimeCode::globalFrameOffsetForTimecodeFrames(startFrame, rate));
    manager->setPresentationFrameRate(rate);
    // Replaces the values setPresentationFrameRate has just derived from the offset, so that the
    // given frame and word stand exactly as passed. A later call of that setter derives both
    // afresh.
    manager->setCachedPresentationStartFrame(startFrame);
    manager->setPresentationBCDStartTimecode(start);
    return manager;
}

void AVMTimeCodeManager::setPresentationFrameRate(AVMVideoFrameRate rate)
{
    presentationFrameRate_.store(rate);
    // Computed from the offset, not from the previous start frame, so switching back and forth
    // between rates does not add up rounding.
    const uint64_t startFrame = AVMTimeCode::timecodeFramesForGlobalFrameOffset(globalFrameOffset(), rate);
    cachedPresentationStartFrame_.store(startFrame);
    presentationBCDStartTimecode_.store(
            AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(startFrame, rate));
}

AVMBCDTimecode AVMTimeCodeManager::defaultBCDStartTimecode() const
{
    // Based on the reference rate and the offset, so the result does not change when another
    // presentation rate is set.
    AVMVideoFrameRate rate = referenceVideoFrameRate();
    if (AVMFrameRate::isPlaybackHalfStepByDefault(rate))
        rate = AVMFrameRate::halfStepVideoFrameRateForFrame(rate);
    return AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(
            AVMTimeCode::timecodeFramesForGlobalFrameOffset(globalFrameOffset(), rate), rate);
}

std::string AVMTimeCodeManager::textualPresentationStartTimecode() const
{
    return AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(
            presentationBCDStartTimecode(), presentationFrameRate(), true);
}

std::string AVMTimeCodeManager::timeRepresentationForPlaybackFrameNumberPlayingAtRate(
        uint64_t frameNumber, AVMVideoFrameRate playingRate, AVMTimeDisplayType displayType)
{
    const AVMFramesPerSeconds presented = AVMFramesPerSecondsMakeWithFrameRate(presentationFrameRate());
    const uint64_t count = countAtPresentationRate(frameNumber, presented,
                                                   AVMFramesPerSecondsMakeWithFrameRate(playingRate));
    std::string text;
    // Count and elapsed time run from the clip's first frame; the start is added only in
    // timecodeText. With realSeconds 1 and frames 30, count 45 is 1.5 s, shown as 00:00:01.50.
    if (displayType == kFrameCount) {
        text = fmt::format("{}", count);
    } else if (displayType == kElapsedTime) {
        // Counted at the whole presentation rate: the NTSC factor does not enter.
        const double seconds = presented.frames == 0 ? 0.0
                                                     : double(presented.realSeconds) * double(count) /
                                                               double(presented.frames);
        text = AVMTimeCode::textualTimeRepresentationFromTimeStamp(seconds);
    } else {
        text = timecodeText(count, displayType);
    }
    // Holds the rescaled count without the start frame, not the frame number passed in.
    lastPresentedFrameNumber_.store(count);
    return text;
}

std::string
AVMTimeCodeManager::timeRepresentationForPlaybackFrameNumberDisplayType(uint64_t frameNumber,
                                                                        AVMTimeDisplayType displayType)
{
    // Equal rates make the rescaling ratio 1, so the frame number is counted unchanged.
    return timeRepresentationForPlaybackFrameNumberPlayingAtRate(frameNumber, presentationFrameRate(),
                                                                 displayType);
}

std::string AVMTimeCodeManager::timecodeText(uint64_t count, AVMTimeDisplayType displayType) const
{
    const uint64_t absolute = cachedPresentationStartFrame() + count;
    if (displayType == kAbsoluteFrame)
        return fmt::format("{}", absolute);
    AVMVideoFrameRate rate = presentationFrameRate();
    // Sets one counting flag and clears the other, in a local copy, so the stored rate keeps its
    // own mode. The frame number stays and only its label changes: at 30 frames per second, frame
    // 108000 reads 01:00:00:00 non-drop and 01:00:03;18 drop-frame.
    if (displayType == kNonDropTimecode)
        rate = (rate | kAVMFrameRateNTSCNonDrop) & ~kAVMFrameRateDropFrame;
    else if (displayType == kDropFrameTimecode)
        rate = (rate | kAVMFrameRateDropFrame) & ~kAVMFrameRateNTSCNonDrop;
    return AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(
            AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRate(absolute, rate), rate, true);
}

} // namespace pellix
