// The common identity of the JVC ProHD utilities.
#pragma once

#include "formats/makers/HDFMakerIdentities.h"
#include "formats/makers/HDFMakerUtility.h"

namespace pellix {

class HDFJVCProHDUtility : public HDFMakerUtility<HDFJVCProHDUtility, maker::kJVCProHD> {};

} // namespace pellix
