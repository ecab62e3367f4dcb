// Canon EOS Cinema cards: MXF clips in the XF layout without "XF" in their names.
#pragma once

#include "formats/makers/canon/HDFCanonEOSUtility.h"

#include <memory>

namespace pellix {

class HDFCanonEOSCinemaUtility : public HDFCanonEOSUtility {
public:
    HDFCanonEOSCinemaUtility();

    static std::shared_ptr<HDFCanonEOSCinemaUtility> sharedInstance();
};

} // namespace pellix
