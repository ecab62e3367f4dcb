/*
 * Claims AVCHD clips by the folders around them and reads their start timecode from the head of
 * the stream. The level check gives determineMakerLevel a condition on the card.
 */
#include "formats/makers/canon/HDFCanonAVCHDUtility.h"

#include "formats/HDFCardPaths.h"

namespace pellix {

bool HDFCanonAVCHDUtility::hasCanonFolder(const HDFURL& url)
{
    const std::string folder = url.parent_path().string();
    // The offset found in the upper-cased copy cuts the original text, so the root keeps its case:
    // /Vol/a/private/avchd/BDMV/STREAM gives /Vol/a.
    const size_t at = card::upper(folder).find("/PRIVATE/AVCHD/");
    return at != std::string::npos &&
           !card::resolveFolder(folder.substr(0, at) + "/PRIVATE/AVCHD/CANON").empty();
}

void HDFCanonAVCHDUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                  HDFNodeTypeHandler handler) const
{
    determineMakerLevel(
            url, videoDirectorySuffix(),
            [url] {
                return !HDFAVCHDUtility::sharedInstance()->avfInfoFolderIsIntactForItemAtURL(url) &&
                       hasCanonFolder(url);
            },
            std::move(handler));
}

AVMBCDTimecode HDFCanonAVCHDUtility::bcdStartTimecodeFromMTSVideoFile(const HDFURL& url) const
{
    static const auto header = AVCHDTimecodeSEI::header({0, 0, 0, 1}, 0x4C, 0x0B, 0x13);
    const std::string bytes = card::readPrefix(url, 6'000'000);
    auto tc = AVCHDTimecodeSEI::timecodeBytesAfterHeader(bytes, header);
    // The bare marker is a looser match, so it is tried only when the full header finds nothing.
    if (!tc)
        tc = AVCHDTimecodeSEI::timecodeBytesAfterMarker(bytes, "fMDPM", 2);
    return tc ? AVCHDTimecodeSEI::bcdTimecodeFromBytes(*tc) : kInvalidBCDTimecode;
}

} // namespace pellix
