/*
 * Brings a settings record into its limits in place. CheckBounds sends the float settings through
 * clampInto, the four tone curves through checkCurve and the ISO through NearestISO, while
 * GammaCurve, ColorSpace and the reserved fields pass through as they are.
 */
#include "readers/r3dsdk/ImageProcessingSettings.h"

#include <algorithm>
#include <cmath>

namespace pellix::R3DSDK {

namespace L = ImageProcessingLimits;

namespace {

void clampInto(float& value, float minimum, float maximum, float fallback)
{
    // NaN compares false with both limits, so std::clamp alone would return it.
    value = std::isnan(value) ? fallback : std::clamp(value, minimum, maximum);
}

void checkCurve(ToneCurve& curve)
{
    for (float& point : curve.points) {
        clampInto(point, L::CurveMin, L::CurveMax, L::CurveMin);
    }
    // Even indices hold x. The test follows the clamping because clamping can make two x equal:
    // 1.2 and 1.5 both become 1, and the whole curve, y values included, is replaced.
    for (size_t i = 2; i < 10; i += 2) {
        if (!(curve.points[i] > curve.points[i - 2])) {
            curve = ToneCurve{};
            return;
        }
    }
}

} // namespace

size_t ImageProcessingSettings::NearestISO(uint64_t iso)
{
    size_t nearest = L::ISOList[0];
    uint64_t nearestDistance = UINT64_MAX;
    for (const size_t listed : L::ISOList) {
        // Subtracts the smaller from the larger, as an unsigned difference would otherwise wrap.
        const uint64_t distance = iso > listed ? iso - listed : listed - iso;
        // The strict comparison keeps the earlier entry, and the list ascends: 90 lies 10 from
        // both 80 and 100 and gives 80.
        if (distance < nearestDistance) {
            nearest = listed;
            nearestDistance = distance;
        }
    }
    return nearest;
}

void ImageProcessingSettings::CheckBounds()
{
    clampInto(Kelvin, L::KelvinMin, L::KelvinMax, L::KelvinDefault);
    clampInto(Tint, L::TintMin, L::TintMax, L::TintDefault);
    clampInto(Exposure, L::ExposureMin, L::ExposureMax, L::ExposureDefault);
    for (float* gain : {&GainRed, &GainGreen, &GainBlue}) {
        clampInto(*gain, L::GainsMin, L::GainsMax, L::GainsDefault);
    }
    clampInto(Saturation, L::SaturationMin, L::SaturationMax, L::SaturationDefault);
    clampInto(Contrast, L::ContrastMin, L::ContrastMax, L::ContrastDefault);
    clampInto(Brightness, L::BrightnessMin, L::BrightnessMax, L::BrightnessDefault);
    clampInto(DRX, L::DRXMin, L::DRXMax, L::DRXDefault);
    ISO = NearestISO(ISO);
    // The value is unsigned and its minimum is 0, so only the upper limit needs a test.
    CustomPDLogBlackPoint = std::min<uint64_t>(CustomPDLogBlackPoint, L::CustomPDLogBlackPointMax);
    CustomPDLogWhitePoint = std::clamp<uint64_t>(CustomPDLogWhitePoint, L::CustomPDLogWhitePointMin,
                                                 L::CustomPDLogWhitePointMax);
    clampInto(CustomPDLogGamma, L::CustomPDLogGammaMin, L::CustomPDLogGammaMax, L::CustomPDLogGammaDefault);
    clampInto(Shadow, L::ShadowMin, L::ShadowMax, L::ShadowDefault);
    clampInto(FLUT, L::FLUTMin, L::FLUTMax, L::FLUTDefault);
    for (ToneCurve* curve : {&Curve1, &Curve2, &Curve3, &Curve4}) {
        checkCurve(*curve);
    }
    for (LggChannel& channel : Lgg) {
        clampInto(channel.Lift, L::LggLiftMin, L::LggLiftMax, L::LggLiftDefault);
        clampInto(channel.Gamma, L::LggGammaMin, L::LggGammaMax, L::LggGammaDefault);
        clampInto(channel.Gain, L::LggGainMin, L::LggGainMax, L::LggGainDefault);
    }
}

} // namespace pellix::R3DSDK
