/*
 * Supplies the answers a decoder inherits when it does not override them: no poster, no tracks, no
 * decoding information.
 */
#include "formats/HDFDecoderUtility.h"

namespace pellix {

void HDFDecoderUtility::asynchronuslyCreatePosterImageForVideoFileAtURLMaximumImageWidth(
        const HDFURL&, uint64_t, HDFPosterHandler handler) const
{
    // The handler is still called, so a caller waiting for it gets an answer; calling an empty one
    // would throw.
    if (handler)
        handler(nullptr);
}

bool HDFDecoderUtility::fileAtURLHasVideoTrack(const HDFURL&) const
{
    return false;
}

bool HDFDecoderUtility::fileAtURLHasAudioTrack(const HDFURL&) const
{
    return false;
}

std::optional<HDFTrackDecodingInformation>
HDFDecoderUtility::trackDecodingInformationForMediaVolumeAtURL(const HDFURL&) const
{
    return std::nullopt;
}

} // namespace pellix
