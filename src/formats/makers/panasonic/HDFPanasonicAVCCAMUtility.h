// Panasonic AVCCAM: AVCHD clips under PRIVATE/AVCHD on cards without an AVF_INFO folder and
// without a PRIVATE/AVCHD/CANON folder.
#pragma once

#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFPanasonicAVCCAMUtility
    : public HDFMakerUtility<HDFPanasonicAVCCAMUtility, maker::kPanasonicAVCCAM, HDFAVCHDUtility> {
public:
    static std::string avchdtnFolderSuffix() { return "/PRIVATE/AVCHD/AVCHDTN"; }
    static std::string videoDirectorySuffix() { return "/PRIVATE/AVCHD/BDMV/STREAM"; }
    static std::string playlistDirectorySuffix() { return "/PRIVATE/AVCHD/BDMV/PLAYLIST/"; }
    static std::string clipInfDirectorySuffix() { return "/PRIVATE/AVCHD/BDMV/CLIPINF/"; }

    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // 0 when nothing exists at the path; else the HDMV probe.
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The Panasonic SEI header within the first 1 000 000 bytes.
    AVMBCDTimecode bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const override;
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
};

} // namespace pellix
