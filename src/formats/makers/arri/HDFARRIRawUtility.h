// ARRIRAW frame folders (".ari" frames) with their external audio files.
#pragma once

#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/HDFExternalAudioUtility.h"

#include <memory>

namespace pellix {

class HDFARRIRawUtility : public HDFRawImageSequenceUtility, public HDFExternalAudioUtility {
public:
    HDFARRIRawUtility();
    static std::shared_ptr<HDFARRIRawUtility> sharedInstance();
};

} // namespace pellix
