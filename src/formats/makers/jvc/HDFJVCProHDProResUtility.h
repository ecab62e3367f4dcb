// JVC ProHD QuickTime clips in PRIVATE/JVC/CQAV/CLIP, each described by an XML file of the same
// name in PRIVATE/JVC/CQAV/INFO with its start timecode and drop-frame flag.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"
#include "formats/makers/jvc/HDFJVCProHDUtility.h"

namespace pellix {

class HDFJVCProHDProResUtility
    : public HDFMakerUtility<HDFJVCProHDProResUtility, maker::kJVCProHDProRes, HDFJVCProHDUtility> {
public:
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The clip's INFO XML; empty when there is none.
    HDFURL metadataFileCorrespondingToVideoFile(const HDFURL& url) const override;
    // The INFO file's eight-digit startTc; kInvalidBCDTimecode without one.
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    bool videoFileIsDropFrame(const HDFURL& url) const;
    // The platform probe's dictionary with the INFO file's start timecode and drop-frame flag.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // The ".mov" files of the CQAV/CLIP folder.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    // The volume's files whose names share the clip's prefix up to and with its first "_".
    std::vector<HDFURL> orderedSpanURLsForVideoFile(const HDFURL& url) const override;

private:
    std::optional<std::string> timeCodeElement(const HDFURL& url) const;
};

} // namespace pellix
