/*
 * Converts single pixels between full-range RGB and Y'CbCr in double precision, at 8 and 16 bits.
 * Both encoders share encode and differ in the chroma midpoint, 128 or 32768; the decoders
 * subtract that midpoint, apply the weights back to RGB and clamp to the sample range.
 */
#include "media/pixels/AVMColorArithmetic.h"

#include <cmath>

namespace pellix {
namespace {

int32_t clampTo(int32_t v, int32_t high)
{
    return v < 0 ? 0 : (v > high ? high : v);
}

// Converts toward zero; values beyond the 32-bit range saturate instead of being undefined.
int32_t trunc32(double v)
{
    // The negated test also lets NaN in, since NaN fails every ordered comparison; it becomes 0.
    if (!(v > -2147483648.0)) {
        return v != v ? 0 : INT32_MIN;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    return int32_t(v);
}

int32_t roundClamp16(double v)
{
    // Halves round away from zero, so 99.5 gives 100 where trunc32 gives 99. Clamping comes before
    // the cast, which keeps the cast in range.
    const double r = std::round(v);
    return r < 0.0 ? 0 : (r > 65535.0 ? 65535 : int32_t(r));
}

// Pure red 255 with midpoint 128 gives 76.245, 84.905 and 255.245, stored as 76, 84 and 255.
void encode(double r, double g, double b, double mid, int32_t* y, int32_t* cb, int32_t* cr)
{
    *y = trunc32(((0.587 * g + 0.299 * r) + 0.114 * b) + 0.0);
    *cb = trunc32(((-0.169 * r + -0.331 * g) + 0.499 * b) + mid);
    *cr = trunc32(((0.499 * r + -0.418 * g) + -0.0813 * b) + mid);
}

} // namespace

void EightBitRGB_ToEightBitYUV_HQ(int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* cb, int32_t* cr)
{
    encode(r, g, b, 128.0, y, cb, cr);
}

void EightBitYUV_To_EightBitRGB_HQ(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b)
{
    const double u = double(cb) - 128.0;
    const double v = double(cr) - 128.0;
    *r = clampTo(trunc32(y + 1.402 * v), 255);
    *g = clampTo(trunc32((y + -0.344 * u) + -0.714 * v), 255);
    *b = clampTo(trunc32(y + 1.772 * u), 255);
}

void SixteenBit_RGB_To_SixteenBit_YUV(int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* cb, int32_t* cr)
{
    // Inputs from 0 to 65535 give results that already fit 16 bits; beyond that the masks wrap the
    // value, they do not clamp it.
    encode(r, g, b, 32768.0, y, cb, cr);
    *y &= 0xFFFF;
    *cb &= 0xFFFF;
    *cr &= 0xFFFF;
}

void SixteenBit_YUV444toSixteenBit_RGB(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b)
{
    const double u = double(cb) - 32768.0;
    const double v = double(cr) - 32768.0;
    *r = roundClamp16(y + 1.402 * v);
    *g = roundClamp16((y + -0.344 * u) + -0.714 * v);
    *b = roundClamp16(y + 1.772 * u);
}

int32_t clampedToRec709(int32_t v)
{
    return v < 16 ? 16 : (v > 235 ? 235 : v);
}

} // namespace pellix
