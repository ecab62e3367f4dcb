#include "formats/makers/jvc/HDFJVCProHDXDCAMUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFJVCProHDXDCAMUtility::HDFJVCProHDXDCAMUtility()
{
    setIdentity("JVC XDCAM Utility", "JVC ProHD", 2, 16, 16);
}

std::shared_ptr<HDFJVCProHDXDCAMUtility> HDFJVCProHDXDCAMUtility::sharedInstance()
{
    return hdfSharedInstance<HDFJVCProHDXDCAMUtility>();
}

} // namespace pellix
