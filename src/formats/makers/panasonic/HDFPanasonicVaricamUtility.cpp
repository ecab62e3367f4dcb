#include "formats/makers/panasonic/HDFPanasonicVaricamUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFPanasonicVaricamUtility::HDFPanasonicVaricamUtility()
{
    setIdentity("Panasonic VariCam", "Panasonic VariCam", 2, 32, 8);
}

std::shared_ptr<HDFPanasonicVaricamUtility> HDFPanasonicVaricamUtility::sharedInstance()
{
    return hdfSharedInstance<HDFPanasonicVaricamUtility>();
}

} // namespace pellix
