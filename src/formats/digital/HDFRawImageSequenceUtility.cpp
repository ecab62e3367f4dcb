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

void HDFRawImageSequenceUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(const HDFURL&, uint64_t,
    HDFPosterHandler handler) const
{
    if (handler)
        handler(nullptr);
}

bool HDFRawImageSequenceUtility::fileAtURLHasVideoTrack(const HDFURL&) const
{
    return false;
}

bool HDFRawImageSequenceUtility::fileAtURLHasAudioTrack(const HDFURL&) const
{
    return false;
}

std::optional<HDFTrackDecodingInformation> HDFRawImageSequenceUtility::trackDecodingInformationForMediaVolumeAtURL(const HDFURL&) const
{
    return std::nullopt;
}

} // namespace pellix
