// Sony XDCAM HD discs and cards: MXF clips under Clip with proxies under Sub.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFSonyXDCAMHDUtility : public HDFUtility {
public:
    HDFSonyXDCAMHDUtility();

    static std::shared_ptr<HDFSonyXDCAMHDUtility> sharedInstance();
};

} // namespace pellix
