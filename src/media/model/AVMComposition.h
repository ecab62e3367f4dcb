// A composition: an asset whose tracks are set as a copy of the list given (as the asset's are).
#pragma once

#include "media/model/AVMAsset.h"

namespace pellix {

class AVMComposition : public AVMAsset {};

} // namespace pellix
