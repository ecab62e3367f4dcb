// JVC ProHD cards in the XDCAM EX layout: MPEG-4 clips under PRIVATE/JVC/BPAV/CLPR.
#pragma once

#include "formats/makers/jvc/HDFJVCProHDUtility.h"

#include <memory>

namespace pellix {

class HDFJVCProHDXDCAMUtility : public HDFJVCProHDUtility {
public:
    HDFJVCProHDXDCAMUtility();

    static std::shared_ptr<HDFJVCProHDXDCAMUtility> sharedInstance();
};

} // namespace pellix
