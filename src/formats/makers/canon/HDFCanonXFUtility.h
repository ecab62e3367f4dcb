// Canon XF cards: MXF clips with "XF" in their names, in clip folders under CONTENTS/CLIPS...
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFCanonXFUtility : public HDFMakerUtility<HDFCanonXFUtility, maker::kCanonXF> {
public:
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // The MXF header's values over FFmpeg's.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // Every MXF of the CLIPS folder's clip folders named after their folder.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    // The volume's files in the clip's own folder (the clip alone counts).
    std::vector<HDFURL> orderedSpanURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
