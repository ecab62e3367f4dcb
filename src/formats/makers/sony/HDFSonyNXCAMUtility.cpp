#include "formats/makers/sony/HDFSonyNXCAMUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFSonyNXCAMUtility::HDFSonyNXCAMUtility()
{
    setIdentity("Sony NXCAM", "Sony NXCAM", 2, 128, 4);
}

std::shared_ptr<HDFSonyNXCAMUtility> HDFSonyNXCAMUtility::sharedInstance()
{
    return hdfSharedInstance<HDFSonyNXCAMUtility>();
}

} // namespace pellix
