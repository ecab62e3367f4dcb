/*
 * Ties the shared Sony MXF card functions to media outside XDROOT by passing false, and takes
 * metadata from the common MXF-over-FFmpeg merge.
 */
#include "formats/makers/sony/HDFSonyXDCAMHDUtility.h"

#include "formats/makers/CardMetadata.h"
#include "formats/makers/sony/SonyMXFCard.h"

namespace pellix {

void HDFSonyXDCAMHDUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                   HDFNodeTypeHandler handler) const
{
    sony::determineMXFCardLevel(url, false, std::move(handler));
}

Dictionary HDFSonyXDCAMHDUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                                 const std::vector<std::string>& keys) const
{
    return card::mxfOverFFmpegMetadata(*this, url, keys);
}

std::vector<HDFURL> HDFSonyXDCAMHDUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    // False only drops the check of the Clip folder's parent, so this call, unlike the level
    // probe, does not turn away a Clip folder inside XDROOT.
    return sony::mxfCardVolume(url, false);
}

} // namespace pellix
