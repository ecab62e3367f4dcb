/*
 * Recognises movies by their folder and leaves reading them to the platform probe. The level check
 * wants DCIM in the path and "EOS" in the folder's name. The volume listing wants only the EOS
 * folder, so it can list files for a path that the level check turns down.
 */
#include "formats/makers/canon/HDFCanonEOSConsumerUtility.h"

#include "formats/engines/HDFAppleAVUtility.h"
#include "formats/HDFCardPaths.h"

namespace pellix {

void HDFCanonEOSConsumerUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                                        HDFNodeTypeHandler handler) const
{
    if (!handler)
        return;
    const std::string path = card::upper(url.string());
    if (!itemAtURLExistsAndIsAFile(url) || path.find("/DCIM/") == std::string::npos ||
        card::upper(card::folderName(url)).find("EOS") == std::string::npos)
        return handler(kHDFNodeTypeNone);
    card::askLevel(*HDFAppleAVUtility::sharedInstance(), url, std::move(handler), card::clipLevel);
}

Dictionary
HDFCanonEOSConsumerUtility::metadataDictionaryForFileAtURL(const HDFURL& url,
                                                           const std::vector<std::string>& keys) const
{
    return HDFAppleAVUtility().metadataDictionaryForFileAtURL(url, keys);
}

std::vector<HDFURL> HDFCanonEOSConsumerUtility::orderedVolumeURLsForVideoFile(const HDFURL& url) const
{
    const HDFURL folder = url.parent_path();
    // Only the last folder counts: DCIM/100EOS/a.mov qualifies, DCIM/100EOS/sub/a.mov does not.
    if (!card::containsNoCase(folder.filename().string(), "EOS"))
        return {};
    return card::volume(folder, [](const HDFURL& entry) {
        return card::containsNoCase(entry.filename().string(), ".mov") && card::isFile(entry);
    });
}

} // namespace pellix
