// Still-image sequences kept as one folder of frames, decoded frame by frame. Recognition comes
// later; until then it claims no folder and finds no video track.
#pragma once

#include "formats/HDFUtility.h"
#include "formats/HDFDecoderUtility.h"

#include <memory>

namespace pellix {

class HDFRawImageSequenceUtility : public HDFUtility, public HDFDecoderUtility {
public:
    HDFRawImageSequenceUtility();

    static std::shared_ptr<HDFRawImageSequenceUtility> sharedInstance();
};

} // namespace pellix
