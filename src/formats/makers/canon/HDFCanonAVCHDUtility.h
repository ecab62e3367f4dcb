// Canon AVCHD cards: AVCHD clips in the Canon card layout.
#pragma once

#include "formats/digital/HDFAVCHDUtility.h"

#include <memory>

namespace pellix {

class HDFCanonAVCHDUtility : public HDFAVCHDUtility {
public:
    HDFCanonAVCHDUtility();

    static std::shared_ptr<HDFCanonAVCHDUtility> sharedInstance();
};

} // namespace pellix
