// Canon EOS Cinema cards: MXF clips in the XF layout without "XF" in their names.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"
#include "formats/makers/canon/HDFCanonEOSUtility.h"

namespace pellix {

class HDFCanonEOSCinemaUtility
    : public HDFMakerUtility<HDFCanonEOSCinemaUtility, maker::kCanonEOSCinema, HDFCanonEOSUtility> {
public:
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    // The MXF header's values over FFmpeg's.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // Those of the Canon XF utility.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    std::vector<HDFURL> orderedSpanURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
