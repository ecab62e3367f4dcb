// Panasonic VariCam cards: the P2 layout with the video essence in CONTENTS/AVCLIP; the clip
// XML's tag-and-value lines become the clip's additional metadata.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFPanasonicVaricamUtility
    : public HDFMakerUtility<HDFPanasonicVaricamUtility, maker::kPanasonicVaricam> {
public:
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The MXF dictionary with the clip XML's lines under "Additional Metadata".
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // None: VariCam audio stays in the clip file.
    std::vector<HDFURL> associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const;
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
    // Each "<Key>value</Key>" line as Key -> value; later lines win.
    static Dictionary clipXMLEntries(const std::string& xml);
};

} // namespace pellix
