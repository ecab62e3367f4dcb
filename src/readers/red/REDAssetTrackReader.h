// The base of the RED track readers, so that callers can tell a RED reader from any other.
#pragma once

#include "media/io/AVMAssetTrackReader.h"

namespace pellix {

class REDAssetTrackReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
};

} // namespace pellix
