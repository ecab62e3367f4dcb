#include "formats/makers/panasonic/HDFPanasonicAVCCAMUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFPanasonicAVCCAMUtility::HDFPanasonicAVCCAMUtility()
{
    setIdentity("Panasonic AVCCAM", "Panasonic AVCCAM", 2, 32, 4);
}

std::shared_ptr<HDFPanasonicAVCCAMUtility> HDFPanasonicAVCCAMUtility::sharedInstance()
{
    return hdfSharedInstance<HDFPanasonicAVCCAMUtility>();
}

} // namespace pellix
