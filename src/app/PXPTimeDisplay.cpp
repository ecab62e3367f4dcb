/*
 * Turns frame numbers into display text and prepares a clip's time-code manager. prepareClipTiming
 * runs once a clip's metadata and player rate are known; the manager it returns is what
 * textForFrame then needs to produce text. The metadata is both input and output there, as the
 * start timecode is read first and later overwritten with the one presented.
 */
#include "app/PXPTimeDisplay.h"

#include "formats/HDFMetadataKeys.h"
#include "media/io/AVMOptionKeys.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"

#include <array>

namespace pellix {

namespace {

constexpr std::array<AVMTimeDisplayType, PXPTimeDisplay::kEntryCount> kTypeByEntry{2, 1, 4, 12, 20, 32};
constexpr AVMVideoFrameRate kDropFrameBit = 0x2000;

// A metadata entry that exists and is not the "Unknown" marker.
const Value* knownEntry(const Dictionary& metadata, const char* key)
{
    const Value* value = metadata.find(key);
    if (!value || value->isNull() || value->string() == std::string(kHDFMetadataValueUnknown))
        return nullptr;
    return value;
}

// The first frame's number as a count of frames: "Total Frames", except in RED metadata, where
// that key holds the clip's length.
const Value* firstFrameNumber(const Dictionary& metadata)
{
    // Without a frame number the clip falls back to its textual start timecode.
    if (metadata.string(kHDFMediaMetadataManufacturer) == std::string("RED"))
        return nullptr;
    return knownEntry(metadata, kHDFMediaMetadataTotalFrames);
}

} // namespace

AVMTimeDisplayType PXPTimeDisplay::displayTypeForIndex(uint64_t index)
{
    return index < kTypeByEntry.size() ? kTypeByEntry[index] : 2;
}

uint64_t PXPTimeDisplay::indexForDisplayType(AVMTimeDisplayType type)
{
    // Starts at 1 because entry 0 is also the fallback: type 12 is found at 3, while 2 and an
    // unlisted type such as 7 both end at 0.
    for (uint64_t i = 1; i < kTypeByEntry.size(); ++i)
        if (kTypeByEntry[i] == type)
            return i;
    return 0;
}

std::optional<std::string> PXPTimeDisplay::textForFrame(uint64_t n, AVMVideoFrameRate r, AVMTimeDisplayType t,
                                                        AVMTimeCodeManager* manager)
{
    // shown_ matters when a frame was asked for before there was a manager: frame and type are
    // remembered, but the same request must still produce text once a manager exists.
    if (t == lastType_ && n == lastFrame_ && shown_)
        return std::nullopt;
    lastType_ = t;
    lastFrame_ = n;
    if (!manager)
        return std::nullopt;
    shown_ = true;
    return manager->timeRepresentationForPlaybackFrameNumberPlayingAtRate(n, r, t);
}

PXPClipTiming PXPTimeDisplay::prepareClipTiming(Dictionary& metadata, AVMVideoFrameRate playerRate,
                                                bool hasColorTransformer)
{
    PXPClipTiming timing;
    AVMVideoFrameRate r = playerRate;
    // An absent or non-numeric entry leaves the player's rate as it is, and so does a rate that is
    // not NTSC.
    if (const Value* dropFrame = metadata.find(kHDFMediaMetadataDropFrame);
        dropFrame && dropFrame->isNumeric() && AVMFrameRate::isNTSC(r)) {
        const bool wanted = dropFrame->boolValue();
        if (wanted && !AVMFrameRate::isDropframe(r))
            AVMFrameRate::turnOnBitIndicator(kDropFrameBit, &r);
        else if (!wanted && AVMFrameRate::isDropframe(r))
            AVMFrameRate::turnOffBitIndicator(kDropFrameBit, &r);
    }
    timing.videoFrameRate = r;
    if (!hasColorTransformer)
        metadata.set(kAVMColorTransformerMonikerKey, kHDFMetadataValueUnknown);
    // Bits above the low twelve do not count as a rate: 25 | (1u << 18) leaves 25 here. On this
    // return the manager stays null.
    if ((r & 0xFFF) == 0)
        return timing; // no frame rate, no timecode

    // A usable frame number wins over the textual timecode, and without either the clip starts at
    // zero.
    if (const Value* totalFrames = firstFrameNumber(metadata)) {
        timing.timecodeManager = AVMTimeCodeManager::managerWithTimecodeFrameNumberVideoFrameRate(
                totalFrames->unsignedIntegerValue(), r);
    } else if (const Value* start = knownEntry(metadata, kHDFMediaMetadataTextualStartTimecode);
               start && start->string()) {
        timing.timecodeManager = AVMTimeCodeManager::managerWithBCDStartTimecode(
                AVMTimeCode::bcdTimecodeFromTextualTimecode(*start->string()), r);
    } else {
        timing.timecodeManager = AVMTimeCodeManager::managerWithBCDStartTimecode(0, r);
    }
    // Halving affects the manager alone; timing.videoFrameRate keeps the full rate stored above.
    if (AVMFrameRate::isPlaybackHalfStepByDefault(r))
        timing.timecodeManager->setPresentationFrameRate(AVMFrameRate::halfStepVideoFrameRateForFrame(r));

    // Read after the presentation rate is set, so that the text written back follows that rate; an
    // empty text leaves the old entry in place.
    const std::string startText = timing.timecodeManager->textualPresentationStartTimecode();
    if (!startText.empty())
        metadata.set(kHDFMediaMetadataTextualStartTimecode, startText);
    return timing;
}

} // namespace pellix
