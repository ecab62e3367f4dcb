#include "formats/makers/sony/HDFSonyXDCAMHDUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFSonyXDCAMHDUtility::HDFSonyXDCAMHDUtility()
{
    setIdentity("Sony XDCAM HD", "Sony XDCAM HD", 2, 128, 24);
}

std::shared_ptr<HDFSonyXDCAMHDUtility> HDFSonyXDCAMHDUtility::sharedInstance()
{
    return hdfSharedInstance<HDFSonyXDCAMHDUtility>();
}

} // namespace pellix
