/*
 * Forwards each question to a shared helper, so the folder rules live in the Sony card functions
 * and the merging of values in the metadata helper. The level check and the volume list pass the
 * same flag, so change the two together.
 */
#include "formats/makers/sony/HDFSonyXAVCMXFUtility.h"

#include "formats/makers/CardMetadata.h"
#include "formats/makers/sony/SonyMXFCard.h"

namespace pellix {

void HDFSonyXAVCMXFUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                   HDFNodeTypeHandler handler) const
{
    sony::determineMXFCardLevel(url, true, std::move(handler));
}

Dictionary HDFSonyXAVCMXFUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                                 const std::vector<std::string>& keys) const
{
    return card::mxfOverFFmpegMetadata(*this, url, keys);
}

std::vector<HDFURL> HDFSonyXAVCMXFUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    return sony::mxfCardVolume(url, true);
}

} // namespace pellix
