// Sony NXCAM cards: AVCHD clips in the Sony card layout.
#pragma once

#include "formats/digital/HDFAVCHDUtility.h"

#include <memory>

namespace pellix {

class HDFSonyNXCAMUtility : public HDFAVCHDUtility {
public:
    HDFSonyNXCAMUtility();

    static std::shared_ptr<HDFSonyNXCAMUtility> sharedInstance();
};

} // namespace pellix
