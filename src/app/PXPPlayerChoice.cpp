#include "app/PXPPlayerChoice.h"

#include "formats/digital/HDFDPXUtility.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/makers/HDFMakerUtilities.h"

#include <typeinfo>

namespace pellix {

PXPConfigureRoute PXPPlayerChoice::configureRoute(const HDFUtility* playbackUtility,
                                                  const HDFUtility* mediaUtility, bool hasColorTransformer)
{
    if (dynamic_cast<const HDFRawImageSequenceUtility*>(playbackUtility)) {
        if (dynamic_cast<const HDFARRIRawUtility*>(playbackUtility))
            return PXPConfigureRoute::ArriRawVolume;
        if (dynamic_cast<const HDFAdobeCinemaDNGUtility*>(playbackUtility))
            return PXPConfigureRoute::CinemaDNGVolume;
        // DPX frames are pictures the sequence reader decodes like any other.
        if (typeid(*playbackUtility) == typeid(HDFRawImageSequenceUtility) ||
            dynamic_cast<const HDFDPXUtility*>(playbackUtility))
            return PXPConfigureRoute::ImageVolume;
        return PXPConfigureRoute::UnsupportedImageSequence;
    }
    if (dynamic_cast<const HDFRedUtility*>(mediaUtility))
        return PXPConfigureRoute::REDFile;
    if (hasColorTransformer && dynamic_cast<const HDFAppleAVUtility*>(playbackUtility))
        return PXPConfigureRoute::PlatformReader;
    return PXPConfigureRoute::MultiMedia;
}

HDFUtilityRef PXPPlayerChoice::playbackUtilityFor(HDFUtilityRef playbackUtility,
                                                  const HDFUtilityRef& mediaUtility)
{
    if (!playbackUtility && dynamic_cast<const HDFRawImageSequenceUtility*>(mediaUtility.get()))
        return mediaUtility;
    return playbackUtility;
}

} // namespace pellix
