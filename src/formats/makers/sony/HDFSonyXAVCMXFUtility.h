// Sony XAVC cards: MXF clips under XDROOT/Clip.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFSonyXAVCMXFUtility : public HDFUtility {
public:
    HDFSonyXAVCMXFUtility();

    static std::shared_ptr<HDFSonyXAVCMXFUtility> sharedInstance();
};

} // namespace pellix
