// JVC ProHD cards in the XDCAM EX layout: MPEG-4 clips under PRIVATE/JVC/BPAV/CLPR/<clip>/ with
// the XDCAM sidecar XML.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"
#include "formats/makers/jvc/HDFJVCProHDUtility.h"

namespace pellix {

class HDFJVCProHDXDCAMUtility
    : public HDFMakerUtility<HDFJVCProHDXDCAMUtility, maker::kJVCProHDXDCAM, HDFJVCProHDUtility> {
public:
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    HDFURL metadataFileCorrespondingToVideoFile(const HDFURL& url) const override;
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // FFmpeg's dictionary with the sidecar's start timecode.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // Those of the Sony XDCAM EX utility.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    std::vector<HDFURL> orderedSpanURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
