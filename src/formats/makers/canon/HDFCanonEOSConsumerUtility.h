// Movies of Canon EOS stills cameras: QuickTime files in a DCIM folder whose name holds "EOS".
#pragma once

#include "formats/makers/canon/HDFCanonEOSUtility.h"

#include <memory>

namespace pellix {

class HDFCanonEOSConsumerUtility : public HDFCanonEOSUtility {
public:
    HDFCanonEOSConsumerUtility();

    static std::shared_ptr<HDFCanonEOSConsumerUtility> sharedInstance();
};

} // namespace pellix
