#include "formats/makers/sony/HDFSonyXDCAMExUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFSonyXDCAMExUtility::HDFSonyXDCAMExUtility()
{
    setIdentity("Sony XDCAM Ex", "Sony XDCAM Ex", 2, 128, 16);
}

std::shared_ptr<HDFSonyXDCAMExUtility> HDFSonyXDCAMExUtility::sharedInstance()
{
    return hdfSharedInstance<HDFSonyXDCAMExUtility>();
}

} // namespace pellix
