#include "formats/makers/canon/HDFCanonEOSCinemaUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFCanonEOSCinemaUtility::HDFCanonEOSCinemaUtility()
{
    setIdentity("Canon EOS Cinema", "Canon EOS Cinema", 2, 4, 8);
}

std::shared_ptr<HDFCanonEOSCinemaUtility> HDFCanonEOSCinemaUtility::sharedInstance()
{
    return hdfSharedInstance<HDFCanonEOSCinemaUtility>();
}

} // namespace pellix
