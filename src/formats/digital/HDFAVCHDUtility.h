// AVCHD camera clips: MPEG transport streams under BDMV/STREAM with their clip-information files.
// Recognition comes later; until then it claims no item.
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFAVCHDUtility : public HDFUtility {
public:
    HDFAVCHDUtility();

    static std::shared_ptr<HDFAVCHDUtility> sharedInstance();
};

} // namespace pellix
