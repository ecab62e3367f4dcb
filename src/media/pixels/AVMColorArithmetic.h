// Colour arithmetic shared by the conversions: the integer video-range Y'CbCr/RGB matrices,
// the floating-point full-range per-pixel colour functions and the sample-width helpers.
#pragma once

#include <cstdint>
#include <cstring>

namespace pellix {

// Full-range per-pixel colour functions (double precision).
void EightBitRGB_ToEightBitYUV_HQ(int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* cb, int32_t* cr);
void EightBitYUV_To_EightBitRGB_HQ(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b);
void SixteenBit_RGB_To_SixteenBit_YUV(int32_t r, int32_t g, int32_t b, int32_t* y, int32_t* cb, int32_t* cr);
void SixteenBit_YUV444toSixteenBit_RGB(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b);
int32_t clampedToRec709(int32_t v);

using AVMColorTripletFunction = void (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*);

constexpr uint8_t AVMClamp8(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v));
}

// Chroma terms of the integer decode, computed once per pair, group or block.
struct AVMChromaTerms {
    int32_t r;
    int32_t g;
    int32_t b;
};

constexpr AVMChromaTerms AVMChromaTermsFor(int32_t cb, int32_t cr)
{
    const int32_t u = cb - 128;
    const int32_t v = cr - 128;
    return {409 * v, -100 * u - 208 * v, 516 * u};
}

// Integer decode of one pixel into A R G B bytes (alpha opaque).
inline void AVMDecodeARGB8(uint8_t* out, int32_t y, const AVMChromaTerms& t)
{
    const int32_t l = 298 * y - 4640;
    out[0] = 255;
    out[1] = AVMClamp8((l + t.r) >> 8);
    out[2] = AVMClamp8((l + t.g) >> 8);
    out[3] = AVMClamp8((l + t.b) >> 8);
}

// Native-order 16-bit access at any address.
inline uint16_t AVMLoad16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void AVMStore16(uint8_t* p, uint32_t v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}
inline void AVMStore32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// Four native-order 16-bit words, as one pixel of the 16-bit four-component layouts.
inline void AVMStore16x4(uint8_t* p, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    AVMStore16(p, a);
    AVMStore16(p + 2, b);
    AVMStore16(p + 4, c);
    AVMStore16(p + 6, d);
}

// Integer decode of one pixel into 16-bit A R G B words (each 8-bit result x 257).
inline void AVMDecodeARGB16(uint8_t* out, int32_t y, const AVMChromaTerms& t)
{
    uint8_t px[4];
    AVMDecodeARGB8(px, y, t);
    AVMStore16x4(out, px[0] * 257U, px[1] * 257U, px[2] * 257U, px[3] * 257U);
}

// Integer encode, 8-bit RGB to 8-bit video-range Y'CbCr (stored without clamping).
constexpr int32_t AVMEncodeY(int32_t r, int32_t g, int32_t b)
{
    return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
}
constexpr int32_t AVMEncodeCb(int32_t r, int32_t g, int32_t b)
{
    return ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
}
constexpr int32_t AVMEncodeCr(int32_t r, int32_t g, int32_t b)
{
    return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

} // namespace pellix
