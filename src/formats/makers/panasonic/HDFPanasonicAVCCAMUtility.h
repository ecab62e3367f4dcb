// Panasonic AVCCAM cards: AVCHD clips in the Panasonic card layout.
#pragma once

#include "formats/digital/HDFAVCHDUtility.h"

#include <memory>

namespace pellix {

class HDFPanasonicAVCCAMUtility : public HDFAVCHDUtility {
public:
    HDFPanasonicAVCCAMUtility();

    static std::shared_ptr<HDFPanasonicAVCCAMUtility> sharedInstance();
};

} // namespace pellix
