/*
 * Handles MXF clips that each lie in a clip folder of their own level below CLIPS. Level, timecode
 * and metadata are passed on to shared helpers and the MXF utility. Spans are cut from the volume
 * listing, so its order and its rules carry over to them.
 */
#include "formats/makers/canon/HDFCanonXFUtility.h"

#include "formats/digital/HDFMXFUtility.h"
#include "formats/makers/CardMetadata.h"
#include "formats/HDFCardPaths.h"
#include "formats/makers/canon/CanonXFCard.h"

#include <algorithm>

namespace pellix {

void HDFCanonXFUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                               HDFNodeTypeHandler handler) const
{
    canon::determineXFCardLevel(url, true, std::move(handler));
}

AVMBCDTimecode HDFCanonXFUtility::bcdStartTimecodeForVideoFileAtURL(const HDFURL& url) const
{
    return HDFMXFUtility::sharedInstance()->bcdStartTimecodeForVideoFileAtURL(url);
}

Dictionary HDFCanonXFUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                             const std::vector<std::string>& keys) const
{
    return card::mxfOverFFmpegMetadata(*this, url, keys);
}

std::vector<HDFURL> HDFCanonXFUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    // Two levels up from the clip: CONTENTS/CLIPS001/A01/A01.MXF gives CONTENTS/CLIPS001.
    const HDFURL clips = url.parent_path().parent_path();
    if (!card::containsNoCase(clips.string(), "clips"))
        return {};
    return card::clipFolderVolume(clips, ".MXF");
}

std::vector<HDFURL> HDFCanonXFUtility::orderedSpanURLsForVideoFile(const HDFURL& url) const
{
    const auto volume = orderedVolumeURLsForVideoFile(url);
    const HDFURL clip = card::resolveFile(url);
    // The resolved clip must itself be in the volume; otherwise the other files of its folder
    // would be returned as spans of a clip that is not listed.
    if (clip.empty() || std::find(volume.begin(), volume.end(), clip) == volume.end())
        return {};
    std::vector<HDFURL> spans;
    std::copy_if(volume.begin(), volume.end(), std::back_inserter(spans),
                 [&](const HDFURL& file) { return file.parent_path() == clip.parent_path(); });
    return spans;
}

} // namespace pellix
