/*
 * Gives utilities without separate audio files an empty list.
 */
#include "formats/HDFExternalAudioUtility.h"

namespace pellix {

std::vector<HDFURL> HDFExternalAudioUtility::associatedExternalAudioURLsForVideoFileAtURL(const HDFURL&) const
{
    return {};
}

} // namespace pellix
