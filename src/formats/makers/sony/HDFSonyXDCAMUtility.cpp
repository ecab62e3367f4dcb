#include "formats/makers/sony/HDFSonyXDCAMUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

std::shared_ptr<HDFSonyXDCAMUtility> HDFSonyXDCAMUtility::sharedInstance()
{
    return hdfSharedInstance<HDFSonyXDCAMUtility>();
}

} // namespace pellix
