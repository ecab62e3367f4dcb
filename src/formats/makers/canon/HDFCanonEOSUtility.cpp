/*
 * Gives a newly built Canon EOS utility its identity.
 */
#include "formats/makers/canon/HDFCanonEOSUtility.h"

namespace pellix {

HDFCanonEOSUtility::HDFCanonEOSUtility()
{
    setIdentity("Canon EOS", "Canon EOS", 0, 0, 0);
}

} // namespace pellix
