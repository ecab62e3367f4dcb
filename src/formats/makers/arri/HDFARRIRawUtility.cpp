#include "formats/makers/arri/HDFARRIRawUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFARRIRawUtility::HDFARRIRawUtility()
{
    setIdentity("ARRI Alexa Raw", "ARRI Alexa Raw", 0, 1, 32);
}

std::shared_ptr<HDFARRIRawUtility> HDFARRIRawUtility::sharedInstance()
{
    return hdfSharedInstance<HDFARRIRawUtility>();
}

} // namespace pellix
