/*
 * Screens a clip by place and name, then hands it to the MXF utility's probe through
 * card::askLevel.
 */
#include "formats/makers/canon/CanonXFCard.h"

#include "formats/digital/HDFMXFUtility.h"
#include "formats/HDFCardPaths.h"

namespace pellix::canon {

void determineXFCardLevel(const HDFURL& url, bool wantXF, HDFNodeTypeHandler handler)
{
    // With no handler there is nobody to answer, so the file system is not touched.
    if (!handler)
        return;
    const std::string path = card::upper(url.string());
    const bool xf = card::upper(card::stem(url)).find("XF") != std::string::npos;
    if (!HDFUtility().itemAtURLExistsAndIsAFile(url) || path.find("/CONTENTS/CLIPS") == std::string::npos ||
        xf != wantXF)
        return handler(kHDFNodeTypeNone);
    card::askLevel(*HDFMXFUtility::sharedInstance(), url, std::move(handler), card::clipLevel);
}

} // namespace pellix::canon
