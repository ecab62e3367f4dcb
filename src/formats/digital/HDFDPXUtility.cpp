#include "formats/digital/HDFDPXUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFDPXUtility::HDFDPXUtility()
{
    setIdentity("DPX", "DPX", 0, 0, 32);
}

std::shared_ptr<HDFDPXUtility> HDFDPXUtility::sharedInstance()
{
    return hdfSharedInstance<HDFDPXUtility>();
}

} // namespace pellix
