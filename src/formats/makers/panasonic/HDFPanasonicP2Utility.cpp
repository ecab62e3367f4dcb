#include "formats/makers/panasonic/HDFPanasonicP2Utility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFPanasonicP2Utility::HDFPanasonicP2Utility()
{
    setIdentity("Panasonic P2", "Panasonic P2", 4, 32, 8);
}

std::shared_ptr<HDFPanasonicP2Utility> HDFPanasonicP2Utility::sharedInstance()
{
    return hdfSharedInstance<HDFPanasonicP2Utility>();
}

} // namespace pellix
