// The common identity of the Canon EOS utilities; it has no singleton of its own.
#pragma once

#include "formats/HDFUtility.h"

namespace pellix {

class HDFCanonEOSUtility : public HDFUtility {
public:
    HDFCanonEOSUtility();
};

} // namespace pellix
