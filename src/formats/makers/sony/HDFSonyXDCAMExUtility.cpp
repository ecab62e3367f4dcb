/*
 * Recognises MP4 clips by their place under BPAV/CLPR and combines two other readers for metadata:
 * the XDCAM utility, which also supplies the start timecode, and FFmpeg. The path is tested before
 * FFmpeg is asked, so files elsewhere are turned down without a probe. Span lists are the volume
 * list filtered by name.
 */
#include "formats/makers/sony/HDFSonyXDCAMExUtility.h"

#include "formats/engines/HDFFFmpegUtility.h"
#include "formats/HDFCardPaths.h"
#include "formats/makers/sony/HDFSonyXDCAMUtility.h"

namespace pellix {

void HDFSonyXDCAMExUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                   HDFNodeTypeHandler handler) const
{
    if (!handler)
        return;
    if (!itemAtURLExistsAndIsAFile(url))
        return handler(kHDFNodeTypeNone);
    const std::string path = card::upper(url.string());
    // The folder name is searched for right after CLPR, so /BPAV/CLPR/A/A.MP4 passes. A path under
    // PRIVATE/JVC contains the same text and therefore needs its own test.
    const std::string clipFolder = card::upper(card::folderName(url));
    const bool mp4 = card::endsWith(card::upper(url.filename().string()), ".MP4");
    // The JVC XDCAM utility owns the same layout under PRIVATE/JVC.
    if (path.find("PRIVATE/JVC/BPAV/CLPR/" + clipFolder + "/") != std::string::npos ||
        path.find("/BPAV/CLPR/" + clipFolder + "/") == std::string::npos || !mp4)
        return handler(kHDFNodeTypeNone);
    card::askLevel(*HDFFFmpegUtility::sharedInstance(), url, std::move(handler), card::clipLevel);
}

AVMBCDTimecode HDFSonyXDCAMExUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    return HDFSonyXDCAMUtility().bcdStartTimecodeForVideoFileAtURL(url);
}

Dictionary HDFSonyXDCAMExUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                                 const std::vector<std::string>& keys) const
{
    // The order of this list sets the priority between the two dictionaries, so swapping them
    // changes the result for keys both contain.
    return mergeMetadataDictionariesInListOrderedByPriority(
            {HDFSonyXDCAMUtility().metadataDictionaryForFileAtURL(url, keys),
             HDFFFmpegUtility().metadataDictionaryForFileAtURL(url, keys)});
}

std::vector<HDFURL> HDFSonyXDCAMExUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    const HDFURL clpr = url.parent_path().parent_path();
    if (!card::equalsNoCase(clpr.filename().string(), "clpr"))
        return {};
    return card::clipFolderVolume(clpr, ".MP4");
}

std::vector<HDFURL> HDFSonyXDCAMExUtility::orderedSpanURLsForVideoFile(const HDFURL& url) const
{
    const std::string clip = card::stem(url);
    // A shorter name cannot supply the full prefix and gets no spans. ABC_0001_01 and ABC_0001_02
    // share the prefix "ABC_0001" and belong together.
    if (clip.size() < 8)
        return {};
    const std::string prefix = card::upper(clip.substr(0, 8));
    std::vector<HDFURL> spans;
    for (const auto& file : orderedVolumeURLsForVideoFile(url)) {
        if (card::upper(card::stem(file)).rfind(prefix, 0) == 0)
            spans.push_back(file);
    }
    return card::atLeastTwo(std::move(spans));
}

} // namespace pellix
