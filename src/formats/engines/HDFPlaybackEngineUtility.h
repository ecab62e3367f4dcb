// The common base of the utilities that decode whole files themselves (the platform framework
// and FFmpeg): an empty poster by default and "no audio" unless a subclass looks.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class AVMImage;

class HDFPlaybackEngineUtility : public HDFUtility {
public:
    // A new, empty image whatever the URL.
    std::shared_ptr<AVMImage> posterFrameForURL(const HDFURL& url) const;
    // Calls the handler (when given) with false.
    virtual void determineIfFileAtURLHasAudio(const HDFURL& url, HDFBoolHandler handler) const;
};

} // namespace pellix
