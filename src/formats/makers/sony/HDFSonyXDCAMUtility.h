// The XDCAM clip sidecar reader the Sony XDCAM EX and JVC XDCAM utilities share: finds the
// clip's XML file and reads its start LTC. No format of its own; keeps the base identity.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>
#include <optional>
#include <string>

namespace pellix {

class HDFSonyXDCAMUtility : public HDFUtility {
public:
    // The first ".xml" entry of the clip's folder whose name holds the clip's name (any case).
    HDFURL metadataFileCorrespondingToVideoFile(const HDFURL& url) const override;
    // The first incrementing LtcChange value; kInvalidBCDTimecode when the sidecar has none.
    AVMBCDTimecode bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const override;
    std::optional<std::string> xmlValueInMetadataFile(const HDFURL& path, const std::string& tag,
                                                      const std::string& descriptor,
                                                      const std::string& valueLine) const;
    // Only "Encoded Start Timecode" and "Start Timecode", when the sidecar gives one.
    Dictionary metadataDictionaryForFileAtURL(const HDFURL& url,
                                              const std::vector<std::string>& keysToLoad = {}) const override;

    static std::shared_ptr<HDFSonyXDCAMUtility> sharedInstance();
};

} // namespace pellix
