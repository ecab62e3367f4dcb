#include "formats/makers/gopro/HDFGoProHeroUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFGoProHeroUtility::HDFGoProHeroUtility()
{
    setIdentity("GoPro Hero", "GoPro Hero", 5, 8, 1);
}

std::shared_ptr<HDFGoProHeroUtility> HDFGoProHeroUtility::sharedInstance()
{
    return hdfSharedInstance<HDFGoProHeroUtility>();
}

} // namespace pellix
