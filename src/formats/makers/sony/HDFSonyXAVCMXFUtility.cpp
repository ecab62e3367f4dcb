#include "formats/makers/sony/HDFSonyXAVCMXFUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFSonyXAVCMXFUtility::HDFSonyXAVCMXFUtility()
{
    setIdentity("Sony XAVC", "Sony XAVC", 2, 128, 8);
}

std::shared_ptr<HDFSonyXAVCMXFUtility> HDFSonyXAVCMXFUtility::sharedInstance()
{
    return hdfSharedInstance<HDFSonyXAVCMXFUtility>();
}

} // namespace pellix
