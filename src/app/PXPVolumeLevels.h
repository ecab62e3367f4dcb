// Volume arithmetic of the playback controls: clamping, the increase and decrease steps taken
// from the slider's single-precision value, and the name of the icon shown for a level.
#pragma once

namespace pellix {

class PXPVolumeLevels {
public:
    // 0.0 ... 1.0.
    static double clampedLevel(double level);
    // The next step above (0.2, 0.4, 0.6, 0.8, then 1.0) and below (0.8, 0.6, 0.4, 0.2, then 0.0).
    static double increasedLevel(float sliderValue);
    static double decreasedLevel(float sliderValue);
    // "no volume-01", "volume down-01 white", "volume two-01" or "volume up-01 white".
    static const char* imageNameForAudioVolumeLevel(double level);
};

} // namespace pellix
