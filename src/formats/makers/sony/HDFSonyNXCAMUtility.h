// Sony NXCAM: AVCHD clips on cards with an intact AVF_INFO folder.
#pragma once

#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFSonyNXCAMUtility : public HDFMakerUtility<HDFSonyNXCAMUtility, maker::kSonyNXCAM, HDFAVCHDUtility> {
public:
    static std::string videoDirectorySuffix() { return "/AVCHD/BDMV/STREAM"; }

    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The Sony SEI header within the first 6 000 000 bytes.
    AVMBCDTimecode bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const override;
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
};

} // namespace pellix
