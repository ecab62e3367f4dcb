/*
 * Accepts movies by name and by their exact depth under DCIM, then lets the platform probe judge
 * and describe them. Both level questions run through fileIsInGoProPlace, so a file out of place
 * never reaches the probe. The volume listing has its own test on names and does not use that
 * check.
 */
#include "formats/makers/gopro/HDFGoProHeroUtility.h"

#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/HDFCardPaths.h"

namespace pellix {

bool HDFGoProHeroUtility::fileIsInGoProPlace(const HDFURL& url) const
{
    if (!itemAtURLExistsAndIsAFile(url))
        return false;
    const std::string name = card::upper(url.filename().string());
    if (name.find("GO") == std::string::npos && name.find("GP") == std::string::npos)
        return false;
    // The expected tail is rebuilt from the file's own folder and name: DCIM/100GOPRO/GP01.MP4
    // matches, while DCIM/A/B/GP01.MP4 fails because its tail would have to be /DCIM/B/GP01.MP4.
    return card::endsWith(card::upper(url.string()),
                          "/DCIM/" + card::upper(card::folderName(url)) + "/" + name);
}

void HDFGoProHeroUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                 HDFNodeTypeHandler handler) const
{
    // Both questions get the same answer here; no clip level is applied on the way.
    discoverFormatNodeTypeOfItemAtURL(url, std::move(handler));
}

void HDFGoProHeroUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url,
                                                            HDFNodeTypeHandler handler) const
{
    if (!handler)
        return;
    if (!fileIsInGoProPlace(url))
        return handler(kHDFNodeTypeNone);
    HDFAppleAVUtility::sharedInstance()->discoverFormatNodeTypeOfItemAtURL(url, std::move(handler));
}

Dictionary HDFGoProHeroUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                               const std::vector<std::string>& keys) const
{
    return HDFAppleAVUtility().metadataDictionaryForFileAtURL(url, keys);
}

std::vector<HDFURL> HDFGoProHeroUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    const auto goProMP4 = [](const HDFURL& file) {
        return card::equalsNoCase(file.extension().string(), ".mp4") &&
               card::containsNoCase(file.filename().string(), "gopro");
    };
    // The asked file must pass the test that the listed entries pass.
    if (!goProMP4(url) || !card::containsNoCase(url.parent_path().string(), "gopro"))
        return {};
    return card::volume(url.parent_path(), goProMP4);
}

} // namespace pellix
