// Movies of Canon EOS stills cameras: files in a DCIM folder whose name holds "EOS", read by the
// platform probe.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"
#include "formats/makers/canon/HDFCanonEOSUtility.h"

namespace pellix {

class HDFCanonEOSConsumerUtility
    : public HDFMakerUtility<HDFCanonEOSConsumerUtility, maker::kCanonEOSConsumer, HDFCanonEOSUtility> {
public:
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    // The platform probe's dictionary.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;
    // The ".mov" files of the clip's EOS folder.
    std::vector<HDFURL> orderedVolumeURLsForVideoFile(const HDFURL& url) const override;
};

} // namespace pellix
