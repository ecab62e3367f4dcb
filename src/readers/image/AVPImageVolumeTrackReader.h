// The reader of image-volume tracks other than video: it reads nothing. The video reader derives
// from it.
#pragma once

#include "media/io/AVMAssetTrackReader.h"

namespace pellix {

class AVPImageVolumeTrackReader : public AVMAssetTrackReader {
public:
    using AVMAssetTrackReader::AVMAssetTrackReader;
};

} // namespace pellix
