// Picture-sequence sidecars: the clip folder's "<folder>.XML" read for its rate and start timecode.
// Any start timecode given must be a real one: decimal digits throughout, and fields a clock shows.
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "media/timecode/AVMTimeCode.h"

#include "FuzzScratch.h"

#include <cstdlib>

namespace {

bool isDecimalWord(pellix::AVMBCDTimecode word)
{
    if (word >> 56 != 0)
        return false;
    for (int shift = 0; shift < 56; shift += 4)
        if (((word >> shift) & 0xF) > 9)
            return false;
    return true;
}

void checkStartTimecode(pellix::AVMBCDTimecode word, pellix::AVMVideoFrameRate rate)
{
    if (word == pellix::kInvalidBCDTimecode)
        return;
    uint64_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    pellix::AVMTimeCode::decodeBCDTimecode(word, hours, minutes, seconds, frames);
    const uint64_t wholeRate = rate & pellix::kAVMFrameRateWholeRateMask;
    if (!isDecimalWord(word) || hours >= 24 || minutes >= 60 || seconds >= 60 ||
        (wholeRate != 0 && frames >= wholeRate))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto sidecar = pellix::fuzz::writeInput("CLIP/CLIP.XML", data, size);
    const auto& utility = *pellix::HDFRawImageSequenceUtility::sharedInstance();
    const pellix::AVMVideoFrameRate rate = utility.videoFrameRateForFileAtURL(sidecar.parent_path());
    checkStartTimecode(utility.bcdStartTimecodeForVideoFileAtURL(sidecar.parent_path()), rate);
    return 0;
}
