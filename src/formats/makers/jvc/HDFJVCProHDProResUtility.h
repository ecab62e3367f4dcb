// JVC ProHD QuickTime clips in PRIVATE/JVC/CQAV/CLIP with their INFO XML files.
#pragma once

#include "formats/makers/jvc/HDFJVCProHDUtility.h"

#include <memory>

namespace pellix {

class HDFJVCProHDProResUtility : public HDFJVCProHDUtility {
public:
    HDFJVCProHDProResUtility();

    static std::shared_ptr<HDFJVCProHDProResUtility> sharedInstance();
};

} // namespace pellix
