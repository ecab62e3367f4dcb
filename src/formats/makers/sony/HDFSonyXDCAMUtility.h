// Sony XDCAM sidecar helpers shared by the Sony and JVC card utilities; keeps the base identity.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFSonyXDCAMUtility : public HDFUtility {
public:
    static std::shared_ptr<HDFSonyXDCAMUtility> sharedInstance();
};

} // namespace pellix
