/*
 * Decides for itself only whether a clip belongs to a JVC card in this layout; the other questions
 * go to the Sony utilities. The sidecar and start timecode come from the XDCAM utility, while
 * metadata, volumes and spans come from the XDCAM EX one. Changes to either therefore reach JVC
 * clips too.
 */
#include "formats/makers/jvc/HDFJVCProHDXDCAMUtility.h"

#include "formats/engines/HDFFFmpegUtility.h"
#include "formats/HDFCardPaths.h"
#include "formats/makers/sony/HDFSonyXDCAMExUtility.h"
#include "formats/makers/sony/HDFSonyXDCAMUtility.h"

namespace pellix {

void HDFJVCProHDXDCAMUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                     HDFNodeTypeHandler handler) const
{
    if (!handler)
        return;
    const std::string path = card::upper(url.string());
    const std::string clipFolder = card::upper(card::folderName(url));
    // The clip's own folder must sit directly under CLPR: CLPR/A01/A01.MP4 passes, but
    // CLPR/X/A01/A01.MP4 fails because the path lacks CLPR/A01/. The tests come before the probe,
    // so FFmpeg is asked only about files in place.
    if (!itemAtURLExistsAndIsAFile(url) || !card::endsWith(card::upper(url.filename().string()), ".MP4") ||
        path.find("PRIVATE/JVC/BPAV/CLPR/" + clipFolder + "/") == std::string::npos)
        return handler(kHDFNodeTypeNone);
    card::askLevel(*HDFFFmpegUtility::sharedInstance(), url, std::move(handler), card::clipLevel);
}

HDFURL HDFJVCProHDXDCAMUtility::metadataFileCorrespondingToVideoFile(const HDFURL& url) const
{
    return HDFSonyXDCAMUtility::sharedInstance()->metadataFileCorrespondingToVideoFile(url);
}

AVMBCDTimecode HDFJVCProHDXDCAMUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    // Asked of the same utility that finds the sidecar above, not of the EX one.
    return HDFSonyXDCAMUtility::sharedInstance()->bcdStartTimecodeForVideoFileAtURL(url);
}

Dictionary HDFJVCProHDXDCAMUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                                   const std::vector<std::string>& keys) const
{
    // The sidecar's start timecode is the clip's own; FFmpeg's probe alone does not know it.
    return HDFSonyXDCAMExUtility::sharedInstance()->metadataDictionaryForFileAtURL(url, keys);
}

std::vector<HDFURL> HDFJVCProHDXDCAMUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    return HDFSonyXDCAMExUtility::sharedInstance()->orderedVolumeURLsForVideoFile(url);
}

std::vector<HDFURL> HDFJVCProHDXDCAMUtility::orderedSpanURLsForVideoFile(const HDFURL& url) const
{
    return HDFSonyXDCAMExUtility::sharedInstance()->orderedSpanURLsForVideoFile(url);
}

} // namespace pellix
