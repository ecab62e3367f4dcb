#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/HDFSharedInstance.h"

namespace pellix {

HDFRawImageSequenceUtility::HDFRawImageSequenceUtility()
{
    setIdentity("Raw Image Sequence", "Image Sequence", 0, 0, 32);
}

std::shared_ptr<HDFRawImageSequenceUtility> HDFRawImageSequenceUtility::sharedInstance()
{
    return hdfSharedInstance<HDFRawImageSequenceUtility>();
}

} // namespace pellix
