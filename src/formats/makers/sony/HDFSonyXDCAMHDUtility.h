// Sony XDCAM HD media: MXF clips in Clip and Sub folders outside any XDROOT folder.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFSonyXDCAMHDUtility : public HDFMakerUtility<HDFSonyXDCAMHDUtility, maker::kSonyXDCAMHD> {
public:
    // 137 for a Clip-folder file, 273 for a Sub-folder proxy (plus the audio bit), else 0.
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The MXF header's values over FFmpeg's.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
