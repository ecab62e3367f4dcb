// The track pipeline of a CinemaDNG clip: video tracks are read by ADBVideoAssetTrackReader; the
// engine never waits for a number of queued frames before presenting.
#pragma once

#include "readers/dng/ADBAssetTrackReader.h"
#include "readers/dng/ADBVideoAssetTrackReader.h"
#include "readers/framefolder/RawVolumeTrackIOPipeline.h"

namespace pellix {

class ADBAssetVolumeTrackIOPipeline
    : public RawVolumeTrackIOPipeline<ADBVideoAssetTrackReader, ADBAssetTrackReader> {};

} // namespace pellix
