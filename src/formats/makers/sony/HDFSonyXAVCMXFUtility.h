// Sony XAVC cards: MXF clips in the Clip and Sub folders under XDROOT.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFSonyXAVCMXFUtility : public HDFMakerUtility<HDFSonyXAVCMXFUtility, maker::kSonyXAVCMXF> {
public:
    // 137 for a Clip-folder file, 273 for a Sub-folder proxy (plus the audio bit), else 0.
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The MXF header's values over FFmpeg's.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
