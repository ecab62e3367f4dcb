#include "formats/makers/canon/HDFCanonXFUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFCanonXFUtility::HDFCanonXFUtility()
{
    setIdentity("Canon XF", "Canon XF", 2, 4, 8);
}

std::shared_ptr<HDFCanonXFUtility> HDFCanonXFUtility::sharedInstance()
{
    return hdfSharedInstance<HDFCanonXFUtility>();
}

} // namespace pellix
