#include "formats/makers/canon/HDFCanonAVCHDUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFCanonAVCHDUtility::HDFCanonAVCHDUtility()
{
    setIdentity("Canon AVCHD", "Canon AVCHD", 2, 4, 4);
}

std::shared_ptr<HDFCanonAVCHDUtility> HDFCanonAVCHDUtility::sharedInstance()
{
    return hdfSharedInstance<HDFCanonAVCHDUtility>();
}

} // namespace pellix
