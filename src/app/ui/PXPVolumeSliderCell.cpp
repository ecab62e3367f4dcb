/*
 * Gives the playback slider's cell another knob and a longer knob travel.
 */
#include "app/ui/PXPVolumeSliderCell.h"

namespace pellix {

PXPVolumeSliderCell::PXPVolumeSliderCell() : PXPPlaybackSliderCell("circle slide-01 white", QSizeF(10, 10)) {}

double PXPVolumeSliderCell::knobTravel(double boundsWidth, double knobWidth) const
{
    // A width of 100 with a 10-wide knob gives 91.
    return boundsWidth - knobWidth + 1;
}

} // namespace pellix
