/*
 * Sets the JVC ProHD identity and gets the shared instance from hdfSharedInstance.
 */
#include "formats/makers/jvc/HDFJVCProHDUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFJVCProHDUtility::HDFJVCProHDUtility()
{
    setIdentity("JVC ProHD", "JVC ProHD", 0, 0, 0);
}

std::shared_ptr<HDFJVCProHDUtility> HDFJVCProHDUtility::sharedInstance()
{
    return hdfSharedInstance<HDFJVCProHDUtility>();
}

} // namespace pellix
