// The probe of the platform media framework. On this system the platform player is the
// project's own facade over FFmpeg, which is not yet in place: until it is, this utility claims
// no file (node type 0, no tracks) and its metadata carries only the base entries.
#pragma once

#include "formats/HDFDecoderUtility.h"
#include "formats/engines/HDFPlaybackEngineUtility.h"

#include <memory>

namespace pellix {

class HDFAppleAVUtility : public HDFPlaybackEngineUtility, public HDFDecoderUtility {
public:
    HDFAppleAVUtility();

    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    HDFNodeType nodeTypeOfFileAtURL(const HDFURL& url) const override;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The metadata's "Start Timecode" at its "Frame Rate"; kInvalidBCDTimecode unless both hold values.
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // An empty image.
    void asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
            const HDFURL& url, uint64_t maximumImageWidth, HDFPosterHandler handler) const override;
    bool pathSeemsToBeQuickTimeCompliant(const std::string& path) const;

    static std::shared_ptr<HDFAppleAVUtility> utility();
    static std::shared_ptr<HDFAppleAVUtility> sharedInstance();
    // {"PixelFormatType": 32, "IOSurfaceProperties": {}}.
    static Dictionary defaultVideoReaderOutputSettings();
};

} // namespace pellix
