// Sony XDCAM EX cards: MPEG-4 clips in BPAV/CLPR clip folders with sidecar XML.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFSonyXDCAMExUtility : public HDFUtility {
public:
    HDFSonyXDCAMExUtility();

    static std::shared_ptr<HDFSonyXDCAMExUtility> sharedInstance();
};

} // namespace pellix
