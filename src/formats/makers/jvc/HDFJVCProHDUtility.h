// The common identity of the JVC ProHD card utilities.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFJVCProHDUtility : public HDFUtility {
public:
    HDFJVCProHDUtility();

    static std::shared_ptr<HDFJVCProHDUtility> sharedInstance();
};

} // namespace pellix
