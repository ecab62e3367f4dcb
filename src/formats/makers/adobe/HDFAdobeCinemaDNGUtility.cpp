#include "formats/makers/adobe/HDFAdobeCinemaDNGUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFAdobeCinemaDNGUtility::HDFAdobeCinemaDNGUtility()
{
    setIdentity("Adobe CinemaDNG", "Adobe CinemaDNG", 0, 256, 32);
}

std::shared_ptr<HDFAdobeCinemaDNGUtility> HDFAdobeCinemaDNGUtility::sharedInstance()
{
    return hdfSharedInstance<HDFAdobeCinemaDNGUtility>();
}

} // namespace pellix
