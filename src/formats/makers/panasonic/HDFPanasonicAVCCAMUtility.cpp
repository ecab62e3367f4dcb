/*
 * Claims AVCHD clips on cards that carry neither of two marker folders, and reads the start
 * timecode from the head of the stream. The general timecode question is routed to the MTS reader.
 */
#include "formats/makers/panasonic/HDFPanasonicAVCCAMUtility.h"

#include "formats/HDFCardPaths.h"
#include "formats/makers/canon/HDFCanonAVCHDUtility.h"

namespace pellix {

void HDFPanasonicAVCCAMUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                       HDFNodeTypeHandler handler) const
{
    determineMakerLevel(
            url, videoDirectorySuffix(),
            [url] {
                // The CANON test is the reverse of the one in HDFCanonAVCHDUtility, so the two
                // conditions cannot both hold for one clip.
                return !HDFAVCHDUtility::sharedInstance()->avfInfoFolderIsIntactForItemAtURL(url) &&
                       !HDFCanonAVCHDUtility::hasCanonFolder(url);
            },
            std::move(handler));
}

void HDFPanasonicAVCCAMUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url,
                                                                  HDFNodeTypeHandler handler) const
{
    // Asks only that the path resolves; the card's marker folders play no part here.
    if (handler)
        handler(card::resolve(url).empty() ? kHDFNodeTypeNone : hdmvLevel(url));
}

AVMBCDTimecode HDFPanasonicAVCCAMUtility::bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const
{
    static const auto header = AVCHDTimecodeSEI::header({0, 0, 1}, 0x47, 0x0A, 0x13);
    return timecodeInPrefix(url, 1'000'000, header);
}

AVMBCDTimecode HDFPanasonicAVCCAMUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    return bcdStartTimecodeFromMTSVideoFile(url);
}

} // namespace pellix
