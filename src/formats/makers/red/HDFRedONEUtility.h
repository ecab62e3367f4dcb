// RED ONE clips: R3D files and the QuickTime proxy movies the camera writes beside them.
#pragma once

#include "formats/makers/red/HDFRedUtility.h"

#include <memory>

namespace pellix {

class HDFRedONEUtility : public HDFRedUtility {
public:
    HDFRedONEUtility();

    static std::shared_ptr<HDFRedONEUtility> sharedInstance();
};

} // namespace pellix
