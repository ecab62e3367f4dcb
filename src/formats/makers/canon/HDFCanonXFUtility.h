// Canon XF cards: MXF clips in CONTENTS/CLIPS folders whose names carry "XF".
#pragma once

#include "formats/HDFUtility.h"

#include <memory>

namespace pellix {

class HDFCanonXFUtility : public HDFUtility {
public:
    HDFCanonXFUtility();

    static std::shared_ptr<HDFCanonXFUtility> sharedInstance();
};

} // namespace pellix
