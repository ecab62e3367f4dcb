/*
 * Answers for clips in the Canon XF layout whose names lack "XF" by passing the questions on. The
 * level comes from the check shared with Canon XF, the timecode from the MXF utility, and volumes
 * and spans from the Canon XF utility, so a change there also changes the answers here.
 */
#include "formats/makers/canon/HDFCanonEOSCinemaUtility.h"

#include "formats/digital/HDFMXFUtility.h"
#include "formats/makers/CardMetadata.h"
#include "formats/makers/canon/CanonXFCard.h"
#include "formats/makers/canon/HDFCanonXFUtility.h"

namespace pellix {

void HDFCanonEOSCinemaUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                      HDFNodeTypeHandler handler) const
{
    canon::determineXFCardLevel(url, false, std::move(handler));
}

AVMBCDTimecode HDFCanonEOSCinemaUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    return HDFMXFUtility::sharedInstance()->bcdStartTimecodeForVideoFileAtURL(url);
}

Dictionary
HDFCanonEOSCinemaUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                         const std::vector<std::string>& keys) const
{
    return card::mxfOverFFmpegMetadata(*this, url, keys);
}

std::vector<HDFURL> HDFCanonEOSCinemaUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    // The Canon XF method tests the path for "clips", not the clip's name for "XF".
    return HDFCanonXFUtility::sharedInstance()->orderedVolumeURLsForVideoFile(url);
}

std::vector<HDFURL> HDFCanonEOSCinemaUtility::orderedSpanURLsForVideoFile(const HDFURL& url) const
{
    return HDFCanonXFUtility::sharedInstance()->orderedSpanURLsForVideoFile(url);
}

} // namespace pellix
