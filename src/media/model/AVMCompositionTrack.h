// A track of a composition; adds nothing to the asset track.
#pragma once

#include "media/model/AVMAssetTrack.h"

namespace pellix {

class AVMCompositionTrack : public AVMAssetTrack {};

} // namespace pellix
