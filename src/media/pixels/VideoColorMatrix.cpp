#include "media/pixels/VideoColorMatrix.h"

#include <algorithm>
#include <cmath>

namespace pellix {

namespace {

struct LumaWeights {
    double kr;
    double kb;
};

LumaWeights weightsFor(VideoColorStandard standard)
{
    return standard == VideoColorStandard::BT709 ? LumaWeights{0.2126, 0.0722} : LumaWeights{0.299, 0.114};
}

} // namespace

VideoColorStandard videoColorStandardForDimensions(uint64_t width, uint64_t height)
{
    return width > 1024 || height > 576 ? VideoColorStandard::BT709 : VideoColorStandard::BT601;
}

VideoColorMatrix videoColorMatrixForStandard(VideoColorStandard standard)
{
    const auto [kr, kb] = weightsFor(standard);
    const double kg = 1.0 - kr - kb;
    // Limited range: luma spans 219 and chroma 224 of 255 steps, from 16 and about 128.
    const double ys = 255.0 / 219.0;
    const double cs = 255.0 / 224.0;
    const double crToR = 2.0 * (1.0 - kr) * cs;
    const double cbToG = -2.0 * kb * (1.0 - kb) / kg * cs;
    const double crToG = -2.0 * kr * (1.0 - kr) / kg * cs;
    const double cbToB = 2.0 * (1.0 - kb) * cs;
    const double y0 = 16.0 / 255.0;
    const double c0 = 128.0 / 255.0;
    auto row = [&](double cbWeight, double crWeight) {
        return std::array<float, 4>{float(ys), float(cbWeight), float(crWeight),
                                    float(-ys * y0 - (cbWeight + crWeight) * c0)};
    };
    VideoColorMatrix matrix;
    matrix.rows = {row(0.0, crToR), row(cbToG, crToG), row(cbToB, 0.0)};
    return matrix;
}

std::array<uint8_t, 3> VideoColorMatrix::rgbForYCbCr(uint8_t y, uint8_t cb, uint8_t cr) const
{
    const float in[4] = {y / 255.0f, cb / 255.0f, cr / 255.0f, 1.0f};
    std::array<uint8_t, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
        float value = 0;
        for (size_t j = 0; j < 4; ++j) {
            value += rows[i][j] * in[j];
        }
        rgb[i] = uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    }
    return rgb;
}

} // namespace pellix
