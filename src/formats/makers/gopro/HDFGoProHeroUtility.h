// GoPro Hero cards: movies named with "GO" or "GP" in a numbered folder directly inside DCIM;
// the movie itself is left to the platform probe.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFGoProHeroUtility : public HDFMakerUtility<HDFGoProHeroUtility, maker::kGoProHero> {
public:
    // The platform probe's answer for a file in its place, else 0.
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The platform probe's dictionary, unchanged.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // The folder's "gopro" MP4 files.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    // A file named with "GO" or "GP" in a folder directly inside DCIM (any case).
    bool fileIsInGoProPlace(const HDFURL& url) const;
};

} // namespace pellix
