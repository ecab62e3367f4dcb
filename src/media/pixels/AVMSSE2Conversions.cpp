// The vectorised conversions: 16-byte SSE2 steps with unaligned loads and stores, so any base
// address and line size takes the vector path; leftovers at a row's end go through the scalar row.
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPlanarRowDriver.h"
#include "media/pixels/AVMSIMDRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pellix {

#if defined(__SSE2__)
namespace {

inline __m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Interleaves 16 Cb, 16 Cr and 32 Y' bytes into 64 bytes of '2vuy'.
inline void store2vuy64(uint8_t* d, __m128i u, __m128i v, __m128i y0, __m128i y1)
{
    const __m128i uvLo = _mm_unpacklo_epi8(u, v);
    const __m128i uvHi = _mm_unpackhi_epi8(u, v);
    store(d, _mm_unpacklo_epi8(uvLo, y0));
    store(d + 16, _mm_unpackhi_epi8(uvLo, y0));
    store(d + 32, _mm_unpacklo_epi8(uvHi, y1));
    store(d + 48, _mm_unpackhi_epi8(uvHi, y1));
}

// Sixteen 10-bit words (masked, >> 2) as 16 bytes.
inline __m128i tenTo8(const uint8_t* p)
{
    const __m128i mask = _mm_set1_epi16(0x3FF);
    const __m128i a = _mm_srli_epi16(_mm_and_si128(load(p), mask), 2);
    const __m128i b = _mm_srli_epi16(_mm_and_si128(load(p + 16), mask), 2);
    return _mm_packus_epi16(a, b);
}

// Sixteen chroma bytes, each the average of two neighbouring 10-bit words (32 words read).
inline __m128i averagedTenTo8(const uint8_t* p)
{
    const __m128i mask = _mm_set1_epi16(0x3FF);
    const __m128i ones = _mm_set1_epi16(1);
    __m128i sums[4];
    for (int i = 0; i < 4; ++i) {
        const __m128i w = _mm_srli_epi16(_mm_and_si128(load(p + 16 * i), mask), 2);
        sums[i] = _mm_srli_epi32(_mm_madd_epi16(w, ones), 1);
    }
    const __m128i lo = _mm_packs_epi32(sums[0], sums[1]);
    const __m128i hi = _mm_packs_epi32(sums[2], sums[3]);
    return _mm_packus_epi16(lo, hi);
}

inline __m128i coefficients(int16_t forCb, int16_t forCr)
{
    return _mm_set1_epi32(int32_t((uint32_t(uint16_t(forCr)) << 16) | uint16_t(forCb)));
}

// Clamped channel bytes for 16 pixels: (luma term + chroma term) >> 8, chroma shared per pair.
inline __m128i channel(const __m128i luma[4], __m128i chromaLo, __m128i chromaHi)
{
    const __m128i c[4] = {_mm_unpacklo_epi32(chromaLo, chromaLo), _mm_unpackhi_epi32(chromaLo, chromaLo),
                          _mm_unpacklo_epi32(chromaHi, chromaHi), _mm_unpackhi_epi32(chromaHi, chromaHi)};
    __m128i v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm_srai_epi32(_mm_add_epi32(luma[i], c[i]), 8);
    }
    return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
}

// Writes 16 ARGB pixels from 16 bytes each of R, G and B.
inline void storeARGB64(uint8_t* d, __m128i r, __m128i g, __m128i b)
{
    const __m128i a = _mm_set1_epi8(char(0xFF));
    const __m128i arLo = _mm_unpacklo_epi8(a, r), arHi = _mm_unpackhi_epi8(a, r);
    const __m128i gbLo = _mm_unpacklo_epi8(g, b), gbHi = _mm_unpackhi_epi8(g, b);
    store(d, _mm_unpacklo_epi16(arLo, gbLo));
    store(d + 16, _mm_unpackhi_epi16(arLo, gbLo));
    store(d + 32, _mm_unpacklo_epi16(arHi, gbHi));
    store(d + 48, _mm_unpackhi_epi16(arHi, gbHi));
}

inline __m128i highBytes(const uint8_t* p)
{
    return _mm_packus_epi16(_mm_srli_epi16(load(p), 8), _mm_srli_epi16(load(p + 16), 8));
}

} // namespace

void AVMPack2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    int64_t k = 0;
    for (; k + 16 <= pairs; k += 16) {
        store2vuy64(d + 4 * k, load(cb + k), load(cr + k), load(y + 2 * k), load(y + 2 * k + 16));
    }
    AVMPack2vuyRowScalar(d + 4 * k, y + 2 * k, cb + k, cr + k, pairs - k);
}

void AVMPack10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    int64_t k = 0;
    for (; k + 16 <= pairs; k += 16) {
        store2vuy64(d + 4 * k, tenTo8(cb + 2 * k), tenTo8(cr + 2 * k), tenTo8(y + 4 * k), tenTo8(y + 4 * k + 32));
    }
    AVMPack10To2vuyRowScalar(d + 4 * k, y + 4 * k, cb + 2 * k, cr + 2 * k, pairs - k);
}

void AVMPack444x10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    int64_t k = 0;
    for (; k + 16 <= pairs; k += 16) {
        store2vuy64(d + 4 * k, averagedTenTo8(cb + 4 * k), averagedTenTo8(cr + 4 * k), tenTo8(y + 4 * k),
                    tenTo8(y + 4 * k + 32));
    }
    AVMPack444x10To2vuyRowScalar(d + 4 * k, y + 4 * k, cb + 4 * k, cr + 4 * k, pairs - k);
}

void AVMDecodePairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i mid = _mm_set1_epi16(128);
    const __m128i lumaCoefficients = coefficients(298, -4640);
    const __m128i forR = coefficients(0, 409), forG = coefficients(-100, -208), forB = coefficients(516, 0);
    int64_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        const __m128i yb = load(y + 2 * k);
        const __m128i u = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + k)), zero), mid);
        const __m128i v = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + k)), zero), mid);
        const __m128i uvLo = _mm_unpacklo_epi16(u, v), uvHi = _mm_unpackhi_epi16(u, v);
        const __m128i yLo = _mm_unpacklo_epi8(yb, zero), yHi = _mm_unpackhi_epi8(yb, zero);
        const __m128i luma[4] = {_mm_madd_epi16(_mm_unpacklo_epi16(yLo, ones), lumaCoefficients),
                                 _mm_madd_epi16(_mm_unpackhi_epi16(yLo, ones), lumaCoefficients),
                                 _mm_madd_epi16(_mm_unpacklo_epi16(yHi, ones), lumaCoefficients),
                                 _mm_madd_epi16(_mm_unpackhi_epi16(yHi, ones), lumaCoefficients)};
        const __m128i r = channel(luma, _mm_madd_epi16(uvLo, forR), _mm_madd_epi16(uvHi, forR));
        const __m128i g = channel(luma, _mm_madd_epi16(uvLo, forG), _mm_madd_epi16(uvHi, forG));
        const __m128i b = channel(luma, _mm_madd_epi16(uvLo, forB), _mm_madd_epi16(uvHi, forB));
        storeARGB64(d + 8 * k, r, g, b);
    }
    AVMDecodePairsRowScalar(d + 8 * k, y + 2 * k, cb + k, cr + k, pairs - k);
}

void AVMRGB48PlanarRowSSE2(uint8_t* d, const uint8_t* r, const uint8_t* g, const uint8_t* b, int64_t pixels)
{
    int64_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        storeARGB64(d + 4 * i, highBytes(r + 2 * i), highBytes(g + 2 * i), highBytes(b + 2 * i));
    }
    AVMRGB48PlanarRowScalar(d + 4 * i, r + 2 * i, g + 2 * i, b + 2 * i, pixels - i);
}

#else

void AVMPack2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMPack2vuyRowScalar(d, y, cb, cr, pairs);
}
void AVMPack10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMPack10To2vuyRowScalar(d, y, cb, cr, pairs);
}
void AVMPack444x10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMPack444x10To2vuyRowScalar(d, y, cb, cr, pairs);
}
void AVMDecodePairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMDecodePairsRowScalar(d, y, cb, cr, pairs);
}
void AVMRGB48PlanarRowSSE2(uint8_t* d, const uint8_t* r, const uint8_t* g, const uint8_t* b, int64_t pixels)
{
    AVMRGB48PlanarRowScalar(d, r, g, b, pixels);
}

#endif

namespace {
constexpr AVMPlanarLayout k420{2, 1, 2, 1};
constexpr AVMPlanarLayout k422{2, 1, 1, 1};
constexpr AVMPlanarLayout k422x10{2, 1, 1, 2};
constexpr AVMPlanarLayout k444x10Pairs{2, 2, 1, 2};
constexpr AVMPlanarLayout kRGB48Planar{1, 1, 1, 2};
constexpr AVMPackedOutput kTo2vuy{4, 2, 1};
constexpr AVMPackedOutput kToARGB{4, 4, 1};
} // namespace

bool YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2", k420, kTo2vuy,
                                AVMPack2vuyRowSSE2);
}

bool Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2", k422, kTo2vuy,
                                AVMPack2vuyRowSSE2);
}

bool YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2", k444x10Pairs, kTo2vuy,
                                AVMPack444x10To2vuyRowSSE2);
}

bool YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2", k422x10, kTo2vuy,
                                AVMPack10To2vuyRowSSE2);
}

bool RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2", kRGB48Planar, kToARGB,
                                AVMRGB48PlanarRowSSE2);
}

} // namespace pellix
