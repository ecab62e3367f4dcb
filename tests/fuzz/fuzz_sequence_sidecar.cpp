// Picture-sequence sidecars: the clip folder's "<folder>.XML" read for its rate and start timecode.
#include "formats/digital/HDFRawImageSequenceUtility.h"

#include "FuzzScratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto sidecar = pellix::fuzz::writeInput("CLIP/CLIP.XML", data, size);
    const auto& utility = *pellix::HDFRawImageSequenceUtility::sharedInstance();
    (void)utility.videoFrameRateForFileAtURL(sidecar.parent_path());
    (void)utility.bcdStartTimecodeForVideoFileAtURL(sidecar.parent_path());
    return 0;
}
