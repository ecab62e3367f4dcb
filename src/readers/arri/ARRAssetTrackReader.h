// The base of the ARRIRAW track readers, and the reader handed out for other media types.
#pragma once

#include "media/io/AVMAssetTrackReader.h"

namespace pellix {

class ARRAssetTrackReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
};

} // namespace pellix
