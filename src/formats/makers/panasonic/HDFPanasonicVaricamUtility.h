// Panasonic VariCam cards: MXF clips in the P2 layout.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFPanasonicVaricamUtility : public HDFUtility {
public:
    HDFPanasonicVaricamUtility();

    static std::shared_ptr<HDFPanasonicVaricamUtility> sharedInstance();
};

} // namespace pellix
