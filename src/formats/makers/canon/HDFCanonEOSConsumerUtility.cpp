#include "formats/makers/canon/HDFCanonEOSConsumerUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFCanonEOSConsumerUtility::HDFCanonEOSConsumerUtility()
{
    setIdentity("Canon EOS Consumer", "Canon EOS Digital SLR", 5, 4, 1);
}

std::shared_ptr<HDFCanonEOSConsumerUtility> HDFCanonEOSConsumerUtility::sharedInstance()
{
    return hdfSharedInstance<HDFCanonEOSConsumerUtility>();
}

} // namespace pellix
