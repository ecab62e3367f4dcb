// GoPro Hero cards: MPEG-4 clips under DCIM, with their chaptered follow-on files.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFGoProHeroUtility : public HDFUtility {
public:
    HDFGoProHeroUtility();

    static std::shared_ptr<HDFGoProHeroUtility> sharedInstance();
};

} // namespace pellix
