// RED ONE cards: every R3D file (without asking the decoder) and the QuickTime proxy movies the
// camera writes into a clip folder ".RDC" of a magazine ".RDM", when the platform probe reads them.
#pragma once

#include "formats/makers/red/HDFRedUtility.h"

namespace pellix {

class HDFRedONEUtility : public HDFMakerUtility<HDFRedONEUtility, maker::kRedONE, HDFRedUtility> {
public:
    // 137 for an existing R3D file, 513 for a proxy movie, else 0; called once.
    void determineMediaPlaybackLevelOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
    void discoverFormatNodeTypeOfItemAtURL(const HDFURL& url, HDFNodeTypeHandler handler) const override;
};

} // namespace pellix
