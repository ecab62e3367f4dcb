/*
 * Classifies a Sony MXF file by its folder and lists the clips of a Clip folder. Path checks come
 * first, and the MXF probe is asked only for an existing file on the expected side of XDROOT; its
 * answer is then translated into a card level.
 */
#include "formats/makers/sony/SonyMXFCard.h"

#include "formats/digital/HDFMXFUtility.h"
#include "formats/HDFCardPaths.h"

namespace pellix::sony {

void determineMXFCardLevel(const HDFURL& url, bool underXDROOT, HDFNodeTypeHandler handler)
{
    if (!handler)
        return;
    const std::string path = card::upper(url.string());
    // The slashes make this match a whole folder name at any depth, so a folder called MYXDROOT
    // does not count.
    const bool inXDROOT = path.find("/XDROOT/") != std::string::npos;
    if (!HDFUtility().itemAtURLExistsAndIsAFile(url) || inXDROOT != underXDROOT)
        return handler(kHDFNodeTypeNone);
    const std::string folder = card::upper(card::folderName(url));
    card::askLevel(*HDFMXFUtility::sharedInstance(), url, std::move(handler), [folder](HDFNodeType level) {
        // Without the video bit the folder name no longer matters. With it, the audio bit is
        // carried over: a Clip file with sound gives 137 | 2 = 139.
        if (!(level & 0x1))
            return kHDFNodeTypeNone;
        const HDFNodeType kind = folder == "CLIP"  ? kHDFNodeTypeCardVideoEssence
                                 : folder == "SUB" ? kHDFNodeTypeSubClipProxyFile
                                                   : kHDFNodeTypeNone;
        return kind | (level & 0x2);
    });
}

std::vector<HDFURL> mxfCardVolume(const HDFURL& url, bool requireXDROOT)
{
    const HDFURL folder = url.parent_path();
    if (!card::equalsNoCase(url.extension().string(), ".mxf") ||
        !card::equalsNoCase(folder.filename().string(), "clip") ||
        (requireXDROOT && !card::equalsNoCase(folder.parent_path().filename().string(), "XDROOT")))
        return {};
    return card::volume(folder, [](const HDFURL& entry) {
        return card::equalsNoCase(entry.extension().string(), ".mxf") &&
               card::containsNoCase(entry.filename().string(), "clip");
    });
}

} // namespace pellix::sony
