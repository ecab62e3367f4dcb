// Sony XDCAM EX cards: MPEG-4 clips in one folder per clip under BPAV/CLPR, each with a sidecar
// XML that holds the clip's start LTC; clips recorded across files span the CLPR folders.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFSonyXDCAMExUtility : public HDFMakerUtility<HDFSonyXDCAMExUtility, maker::kSonyXDCAMEx> {
public:
    // 137 (plus the audio bit) for a playable MP4 in its BPAV/CLPR clip folder, else 0.
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // FFmpeg's dictionary with the sidecar's start timecode.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // Every MP4 of the CLPR folder's clip folders named after their folder.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    // The volume's files whose names share the clip's first eight characters.
    std::vector<HDFURL> orderedSpanURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
