// How RED's decoder develops a picture: white balance, exposure, colour space, gamma curve, tone
// curves and lift-gamma-gain, in the 312-byte record the library reads, with the published range
// and default of every setting and the clamping of a record into those ranges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pellix::R3DSDK {

namespace ImageProcessingLimits {
inline constexpr float KelvinMin = 1700.0f, KelvinMax = 100000.0f, KelvinDefault = 5600.0f;
inline constexpr float TintMin = -100.0f, TintMax = 100.0f, TintDefault = 0.0f;
inline constexpr float ExposureMin = -7.0f, ExposureMax = 7.0f, ExposureDefault = 0.0f;
inline constexpr float GainsMin = 0.0f, GainsMax = 10.0f, GainsDefault = 1.0f;
inline constexpr float SaturationMin = 0.0f, SaturationMax = 4.0f, SaturationDefault = 1.0f;
inline constexpr float ContrastMin = -1.0f, ContrastMax = 1.0f, ContrastDefault = 0.0f;
inline constexpr float BrightnessMin = -10.0f, BrightnessMax = 10.0f, BrightnessDefault = 0.0f;
inline constexpr float DRXMin = 0.0f, DRXMax = 1.0f, DRXDefault = 0.0f;
inline constexpr size_t CustomPDLogBlackPointMin = 0, CustomPDLogBlackPointMax = 511,
                        CustomPDLogBlackPointDefault = 95;
inline constexpr size_t CustomPDLogWhitePointMin = 512, CustomPDLogWhitePointMax = 1023,
                        CustomPDLogWhitePointDefault = 685;
inline constexpr float CustomPDLogGammaMin = 0.0f, CustomPDLogGammaMax = 2.2f, CustomPDLogGammaDefault = 0.6f;
inline constexpr float ShadowMin = -2.0f, ShadowMax = 2.0f, ShadowDefault = 0.0f;
inline constexpr float FLUTMin = -8.0f, FLUTMax = 8.0f, FLUTDefault = 0.0f;
inline constexpr float LggLiftMin = -1.0f, LggLiftMax = 1.0f, LggLiftDefault = 0.0f;
inline constexpr float LggGammaMin = 0.0f, LggGammaMax = 4.0f, LggGammaDefault = 1.0f;
inline constexpr float LggGainMin = 0.0f, LggGainMax = 2.0f, LggGainDefault = 1.0f;
inline constexpr float CurveMin = 0.0f, CurveMax = 1.0f;

inline constexpr size_t ISOCount = 22;
inline constexpr size_t ISOList[ISOCount] = {50,   80,   100,  125,  160,  200,  250,  320,
                                             400,  500,  640,  800,  1000, 1280, 1600, 2000,
                                             2500, 3200, 4000, 5000, 6400, 12800};
inline constexpr size_t ISODefault = 320;

inline constexpr size_t ColorSpaceCount = 12;
inline constexpr int32_t ColorSpaceMap[ColorSpaceCount] = {12, 9, 11, 8, 6, 3, 13, 1, 4, 5, 0, 2};
inline constexpr const char* ColorSpaceLabels[ColorSpaceCount] = {
        "DRAGONcolor2", "DRAGONcolor", "REDcolor4", "REDcolor3",  "REDcolor2", "REDcolor",
        "Rec.2020",     "Rec.709",     "sRGB",      "Adobe 1998", "CameraRGB", "REDspace"};
inline constexpr int32_t ColorSpaceDefault = 11;

inline constexpr size_t GammaCurveCount = 15;
inline constexpr int32_t GammaCurveMap[GammaCurveCount] = {12, 11, 10, 7, 9, 0, 1, 8, 14, 15, 16, 4, 5, 2, 3};
inline constexpr const char* GammaCurveLabels[GammaCurveCount] = {
        "REDgamma4", "REDgamma3", "REDgamma2", "REDgamma",  "REDlogFilm", "Linear",   "Rec.709", "sRGB",
        "HDR-2084",  "BT.1886",   "Log 3G12",  "PDlog 685", "PDlog 985",  "REDspace", "REDlog"};
inline constexpr int32_t GammaCurveDefault = 12;
} // namespace ImageProcessingLimits

// Five (x, y) points from (0, 0) to (1, 1); the x coordinates must rise.
struct ToneCurve {
    float points[10] = {0.0f, 0.0f, 0.25f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 1.0f, 1.0f};
};

// Lift, gamma and gain of one colour channel.
struct LggChannel {
    float Lift = ImageProcessingLimits::LggLiftDefault;
    float Gamma = ImageProcessingLimits::LggGammaDefault;
    float Gain = ImageProcessingLimits::LggGainDefault;
};

class ImageProcessingSettings {
public:
    // The defaults of every setting.
    ImageProcessingSettings() = default;

    // Brings every setting into its range: a value below it becomes the minimum, above it the
    // maximum, a value that is not a number the default; ISO becomes the nearest listed one (the
    // lower on a tie); a tone curve whose x coordinates do not rise becomes the identity again.
    void CheckBounds();
    // The listed ISO nearest to iso, the lower of two equally near.
    static size_t NearestISO(uint64_t iso);

    uint32_t version = 1;
    uint32_t size = 312;
    int32_t Reserved8 = 2;
    float Kelvin = ImageProcessingLimits::KelvinDefault;
    float Tint = ImageProcessingLimits::TintDefault;
    float Exposure = ImageProcessingLimits::ExposureDefault;
    float GainRed = ImageProcessingLimits::GainsDefault;
    float GainGreen = ImageProcessingLimits::GainsDefault;
    float GainBlue = ImageProcessingLimits::GainsDefault;
    float Saturation = ImageProcessingLimits::SaturationDefault;
    float Contrast = ImageProcessingLimits::ContrastDefault;
    float Brightness = ImageProcessingLimits::BrightnessDefault;
    float DRX = ImageProcessingLimits::DRXDefault;
    uint64_t ISO = ImageProcessingLimits::ISODefault;
    int32_t GammaCurve = ImageProcessingLimits::GammaCurveDefault;
    int32_t ColorSpace = ImageProcessingLimits::ColorSpaceDefault;
    uint64_t CustomPDLogBlackPoint = ImageProcessingLimits::CustomPDLogBlackPointDefault;
    uint64_t CustomPDLogWhitePoint = ImageProcessingLimits::CustomPDLogWhitePointDefault;
    float CustomPDLogGamma = ImageProcessingLimits::CustomPDLogGammaDefault;
    ToneCurve Curve1;
    int32_t Reserved132 = 0;
    int32_t Reserved136 = 2;
    int32_t Reserved140 = 0;
    int32_t Reserved144 = 0;
    float Shadow = ImageProcessingLimits::ShadowDefault;
    float FLUT = ImageProcessingLimits::FLUTDefault;
    ToneCurve Curve2;
    ToneCurve Curve3;
    ToneCurve Curve4;
    LggChannel Lgg[3];
};

static_assert(sizeof(ImageProcessingSettings) == 312);
static_assert(offsetof(ImageProcessingSettings, DRX) == 48 && offsetof(ImageProcessingSettings, ISO) == 56);
static_assert(offsetof(ImageProcessingSettings, CustomPDLogGamma) == 88);
static_assert(offsetof(ImageProcessingSettings, Curve1) == 92 &&
              offsetof(ImageProcessingSettings, Reserved132) == 132);
static_assert(offsetof(ImageProcessingSettings, Shadow) == 148 &&
              offsetof(ImageProcessingSettings, Curve2) == 156);
static_assert(offsetof(ImageProcessingSettings, Lgg) == 276);

} // namespace pellix::R3DSDK
