// Draws the volume slider: the playback slider's bar with a small circular knob that travels
// one point further to the right.
#pragma once

#include "app/ui/PXPPlaybackSliderCell.h"

namespace pellix {

class PXPVolumeSliderCell : public PXPPlaybackSliderCell {
public:
    // The circle knob, 10 × 10 points.
    PXPVolumeSliderCell();

protected:
    double knobTravel(double boundsWidth, double knobWidth) const override;
};

} // namespace pellix
