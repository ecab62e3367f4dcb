#include "formats/makers/jvc/HDFJVCProHDProResUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFJVCProHDProResUtility::HDFJVCProHDProResUtility()
{
    setIdentity("JVC QuickTime Utility", "JVC ProHD", 5, 16, 1);
}

std::shared_ptr<HDFJVCProHDProResUtility> HDFJVCProHDProResUtility::sharedInstance()
{
    return hdfSharedInstance<HDFJVCProHDProResUtility>();
}

} // namespace pellix
