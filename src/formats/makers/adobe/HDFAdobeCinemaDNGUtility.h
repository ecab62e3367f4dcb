// CinemaDNG frame folders (".dng" frames) with their external audio files.
#pragma once

#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/HDFExternalAudioUtility.h"

#include <memory>

namespace pellix {

class HDFAdobeCinemaDNGUtility : public HDFRawImageSequenceUtility, public HDFExternalAudioUtility {
public:
    HDFAdobeCinemaDNGUtility();

    static std::shared_ptr<HDFAdobeCinemaDNGUtility> sharedInstance();
};

} // namespace pellix
