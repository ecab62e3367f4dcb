#include "formats/makers/red/HDFRedUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFRedUtility::HDFRedUtility()
{
    setIdentity("RED", "RED", 4, 64, 1);
}

std::shared_ptr<HDFRedUtility> HDFRedUtility::sharedInstance()
{
    return hdfSharedInstance<HDFRedUtility>();
}

} // namespace pellix
