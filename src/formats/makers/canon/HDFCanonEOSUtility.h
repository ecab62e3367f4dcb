// The common identity of the Canon EOS utilities. It has no singleton of its own: sharedInstance
// asked through it answers the plain HDFUtility one.
#pragma once

#include "formats/HDFUtility.h"
#include "formats/makers/HDFMakerIdentities.h"

namespace pellix {

class HDFCanonEOSUtility : public HDFUtility {
public:
    HDFCanonEOSUtility() { setIdentity(maker::kCanonEOS); }
};

} // namespace pellix
