// The track pipeline of an ARRIRAW clip: video tracks are read by ARRVideoAssetTrackReader; the
// engine never waits for a number of queued frames before presenting.
#pragma once

#include "readers/arri/ARRAssetTrackReader.h"
#include "readers/arri/ARRVideoAssetTrackReader.h"
#include "readers/framefolder/RawVolumeTrackIOPipeline.h"

namespace pellix {

class ARRAssetVolumeTrackIOPipeline
    : public RawVolumeTrackIOPipeline<ARRVideoAssetTrackReader, ARRAssetTrackReader> {};

} // namespace pellix
