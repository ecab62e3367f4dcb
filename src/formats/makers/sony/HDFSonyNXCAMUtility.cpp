/*
 * Accepts AVCHD clips in the NXCAM stream folder and finds their start timecode by searching the
 * beginning of the file for a header; other questions stay with the AVCHD base class. The
 * intact-folder test is passed as a callable for the shared level check to use.
 */
#include "formats/makers/sony/HDFSonyNXCAMUtility.h"

#include "formats/HDFCardPaths.h"

namespace pellix {

void HDFSonyNXCAMUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                 HDFNodeTypeHandler handler) const
{
    determineMakerLevel(
            url, videoDirectorySuffix(),
            [url] { return HDFAVCHDUtility::sharedInstance()->avfInfoFolderIsIntactForItemAtURL(url); },
            std::move(handler));
}

AVMBCDTimecode HDFSonyNXCAMUtility::bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const
{
    // Built on the first call and reused by later ones.
    static const auto header = AVCHDTimecodeSEI::header({0, 0, 0, 1}, 0x1F, 0x02, 0x13);
    return timecodeInPrefix(url, 6'000'000, header);
}

AVMBCDTimecode HDFSonyNXCAMUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    return bcdStartTimecodeFromMTSVideoFile(url);
}

} // namespace pellix
