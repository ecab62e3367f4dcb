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

void HDFRedUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(const HDFURL&, uint64_t,
    HDFPosterHandler handler) const
{
    if (handler)
        handler(nullptr);
}

bool HDFRedUtility::fileAtURLHasVideoTrack(const HDFURL&) const
{
    return false;
}

bool HDFRedUtility::fileAtURLHasAudioTrack(const HDFURL&) const
{
    return false;
}

std::optional<HDFTrackDecodingInformation> HDFRedUtility::trackDecodingInformationForMediaVolumeAtURL(const HDFURL&) const
{
    return std::nullopt;
}

} // namespace pellix
