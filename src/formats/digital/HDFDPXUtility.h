// DPX frame folders (frames named after the folder), an image sequence of its own kind.
#pragma once

#include "formats/digital/HDFRawImageSequenceUtility.h"

#include <memory>

namespace pellix {

class HDFDPXUtility : public HDFRawImageSequenceUtility {
public:
    HDFDPXUtility();

    static std::shared_ptr<HDFDPXUtility> sharedInstance();
};

} // namespace pellix
