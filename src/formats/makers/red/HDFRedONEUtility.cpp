/*
 * Decides from the path, and for proxies also from a platform probe, which RED ONE type a file
 * has. Discovery forwards to the level check, so both give the same answer. An existing R3D file
 * is accepted on its extension in any folder, before the folder names are looked at.
 */
#include "formats/makers/red/HDFRedONEUtility.h"

#include "formats/HDFCardPaths.h"
#include "formats/engines/HDFAppleAVUtility.h"

namespace pellix {

namespace {
constexpr HDFNodeType kRedONEClip = 137;
constexpr HDFNodeType kRedONEProxy = 513;
} // namespace

void HDFRedONEUtility::determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url,
                                                              HDFNodeTypeHandler handler) const
{
    if (!handler) {
        return;
    }
    if (url.empty() || !itemAtURLExistsAndIsAFile(url)) {
        return handler(kHDFNodeTypeNone);
    }
    const std::string path = card::upper(url.string());
    if (card::endsWith(path, ".R3D")) {
        return handler(kRedONEClip);
    }
    const HDFURL folder = url.parent_path();
    // Names are compared in upper case: a movie in A001.rdm/A001_C002.rdc reaches the probe below,
    // while a file outside such a pair of folders is turned down without one.
    if (!card::endsWith(card::upper(folder.filename().string()), ".RDC") ||
        !card::endsWith(card::upper(folder.parent_path().filename().string()), ".RDM")) {
        return handler(kHDFNodeTypeNone);
    }
    HDFAppleAVUtility::sharedInstance()->discoverFormatNodeTypeOfItemAtURL(
            url, [handler](HDFNodeType type) { handler((type & 0x1) ? kRedONEProxy : kHDFNodeTypeNone); });
}

void HDFRedONEUtility::discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const
{
    determineMediaPlaybackLevelOfItemAtURL(url, std::move(handler));
}

} // namespace pellix
