#include "formats/digital/HDFAVCHDUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFAVCHDUtility::HDFAVCHDUtility()
{
    setIdentity("AVCHD", "AVCHD", 2, 0, 4);
}

std::shared_ptr<HDFAVCHDUtility> HDFAVCHDUtility::sharedInstance()
{
    return hdfSharedInstance<HDFAVCHDUtility>();
}

} // namespace pellix
