#include "formats/makers/red/HDFRedONEUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFRedONEUtility::HDFRedONEUtility()
{
    setIdentity("RED ONE", "RED ONE", 4, 64, 1);
}

std::shared_ptr<HDFRedONEUtility> HDFRedONEUtility::sharedInstance()
{
    return hdfSharedInstance<HDFRedONEUtility>();
}

} // namespace pellix
