// The base of the readers the platform media player makes itself, outside any track pipeline.
#pragma once

#include "media/io/AVMAssetTrackReader.h"

namespace pellix {

class AVPAssetTrackReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
};

} // namespace pellix
