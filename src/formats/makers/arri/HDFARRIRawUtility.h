// ARRIRAW frame folders (".ari" frames) with their external audio files.
#pragma once

#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/HDFExternalAudioUtility.h"

#include <memory>
#include <vector>

namespace pellix {

class HDFARRIRawUtility : public HDFRawImageSequenceUtility, public HDFExternalAudioUtility {
public:
    HDFARRIRawUtility();
    std::vector<HDFURL> associatedExternalAudioURLsForVideoFileAtURL(const HDFURL& url) const override;

    static std::shared_ptr<HDFARRIRawUtility> sharedInstance();
};

} // namespace pellix
