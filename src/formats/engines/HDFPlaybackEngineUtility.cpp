/*
 * Answers without looking at the URL; the audio answer arrives before the call returns, on the
 * caller's thread.
 */
#include "formats/engines/HDFPlaybackEngineUtility.h"

#include "media/image/AVMImage.h"

namespace pellix {

std::shared_ptr<AVMImage> HDFPlaybackEngineUtility::posterFrameForURL(const HDFURL&) const
{
    return std::make_shared<AVMImage>();
}

void HDFPlaybackEngineUtility::determineIfFileAtURLHasAudio(const HDFURL&, HDFBoolHandler handler) const
{
    if (handler)
        handler(false);
}

} // namespace pellix
