// Canon AVCHD: clips under PRIVATE/AVCHD on cards with a PRIVATE/AVCHD/CANON folder and without
// an AVF_INFO folder.
#pragma once

#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFCanonAVCHDUtility
    : public HDFMakerUtility<HDFCanonAVCHDUtility, maker::kCanonAVCHD, HDFAVCHDUtility> {
public:
    static std::string videoDirectorySuffix() { return "/PRIVATE/AVCHD/BDMV/STREAM"; }

    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The Canon SEI header within the first 6 000 000 bytes; else the bytes after a bare "fMDPM".
    AVMBCDTimecode bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const override;
    // The card of the clip has a PRIVATE/AVCHD/CANON folder (any case).
    static bool hasCanonFolder(const HDFURL& url);
};

} // namespace pellix
