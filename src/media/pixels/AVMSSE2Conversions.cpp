// The vectorised conversions: 16-byte SSE2 steps with unaligned loads and stores, so any base
// address and line size takes the vector path; leftovers at a row's end go through the scalar row.
#include "media/pixels/AVMPixelConversions.h"
#include "media/pixels/AVMPlanarRowDriver.h"
#include "media/pixels/AVMSIMDRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

namespace pellix {

#if defined(__SSE2__)
namespace {

inline __m128i load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Interleaves 16 Cb, 16 Cr and 32 Y' bytes into 64 bytes of '2vuy'.
inline void store2vuy64(uint8_t* d, __m128i u, __m128i v, __m128i y0, __m128i y1)
{
    // uvLo is Cb0 Cr0 Cb1 Cr1 and so on for pairs 0 to 7. Interleaving it with luma gives Cb0 Y0
    // Cr0 Y1, the '2vuy' order. Eight pairs use up 16 luma bytes, so y0 goes with uvLo and y1 with
    // uvHi.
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
    // The mask comes before the shift so that each word ends up at 255 or less and the saturating
    // pack changes nothing. Stray bits above the tenth would otherwise saturate to 255, where the
    // scalar row discards them.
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
        // Each word is shifted before the sum, as in the scalar row: 3 and 5 give (0 + 1) >> 1 =
        // 0, while averaging first would give 1.
        const __m128i w = _mm_srli_epi16(_mm_and_si128(load(p + 16 * i), mask), 2);
        // Multiplying by ones makes madd add neighbouring words into 32-bit lanes. A sum is at
        // most 510, so its half fits a byte and the packs below do not saturate.
        sums[i] = _mm_srli_epi32(_mm_madd_epi16(w, ones), 1);
    }
    const __m128i lo = _mm_packs_epi32(sums[0], sums[1]);
    const __m128i hi = _mm_packs_epi32(sums[2], sums[3]);
    return _mm_packus_epi16(lo, hi);
}

// Writes 16 ARGB pixels from 16 bytes each of R, G and B.
inline void storeARGB64(uint8_t* d, __m128i r, __m128i g, __m128i b)
{
    const __m128i a = _mm_set1_epi8(char(0xFF));
    // Bytes are paired as A R and G B, and the 16-bit unpacks then join them into A R G B. The low
    // and high halves keep the pixels in order.
    const __m128i arLo = _mm_unpacklo_epi8(a, r), arHi = _mm_unpackhi_epi8(a, r);
    const __m128i gbLo = _mm_unpacklo_epi8(g, b), gbHi = _mm_unpackhi_epi8(g, b);
    store(d, _mm_unpacklo_epi16(arLo, gbLo));
    store(d + 16, _mm_unpackhi_epi16(arLo, gbLo));
    store(d + 32, _mm_unpacklo_epi16(arHi, gbHi));
    store(d + 48, _mm_unpackhi_epi16(arHi, gbHi));
}

// A pair of multipliers for madd, Cb in the low half of each 32-bit lane and Cr in the high half,
// as products interleaves its samples. The uint16_t cast stops a negative forCb from filling the
// upper half with sign bits: -100 and -208 give 0xFF30FF9C.
inline __m128i coefficients(int16_t forCb, int16_t forCr)
{
    return _mm_set1_epi32(int32_t((uint32_t(uint16_t(forCr)) << 16) | uint16_t(forCb)));
}

// One chroma term per pixel for 16 pixels, split as term = 256 * high + low with low in 0..255,
// so that the decode runs in 16-bit lanes: (298 y + term - 4640) >> 8
//   = y + high + ((42 y + low - 4640) >> 8), where the last sum stays within 16 bits.
struct SplitTerm {
    __m128i high[2];
    __m128i low[2];
};

inline SplitTerm split(__m128i pairs0to3, __m128i pairs4to7)
{
    const __m128i mask = _mm_set1_epi32(255);
    // The arithmetic shift rounds down, so low is never negative: a term of -100 splits into high
    // -1 and low 156, and -256 + 156 = -100. Terms reach -66048 (516 * -128), too large for 16
    // bits, while both parts fit.
    const __m128i high = _mm_packs_epi32(_mm_srai_epi32(pairs0to3, 8), _mm_srai_epi32(pairs4to7, 8));
    const __m128i low = _mm_packs_epi32(_mm_and_si128(pairs0to3, mask), _mm_and_si128(pairs4to7, mask));
    // Each term is doubled because two neighbouring pixels share it. Element 0 then covers pixels
    // 0 to 7 and element 1 pixels 8 to 15, the same halves as y in decode16.
    return {{_mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)},
            {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low)}};
}

// The R, G and B chroma terms of 8 pairs (16 pixels of every row that shares them).
struct PairTerms {
    SplitTerm r, g, b;
};

// Chroma bytes widened and centred: 16-bit (sample - 128) in each lane.
inline __m128i centred(__m128i bytes, bool high)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_sub_epi16(high ? _mm_unpackhi_epi8(bytes, zero) : _mm_unpacklo_epi8(bytes, zero),
                         _mm_set1_epi16(128));
}

// R, G and B chroma products of 8 centred (Cb, Cr) lanes, 4 in each of two 32-bit halves.
struct Products {
    __m128i r[2], g[2], b[2];
};

inline Products products(__m128i u, __m128i v)
{
    // With Cb and Cr side by side, one madd gives cbFactor * Cb + crFactor * Cr in 32 bits.
    // Element 0 holds lanes 0 to 3 and element 1 lanes 4 to 7. Neutral chroma, 128 before
    // centring, makes all three terms 0.
    const __m128i uvLo = _mm_unpacklo_epi16(u, v), uvHi = _mm_unpackhi_epi16(u, v);
    const __m128i forR = coefficients(0, 409), forG = coefficients(-100, -208), forB = coefficients(516, 0);
    return {{_mm_madd_epi16(uvLo, forR), _mm_madd_epi16(uvHi, forR)},
            {_mm_madd_epi16(uvLo, forG), _mm_madd_epi16(uvHi, forG)},
            {_mm_madd_epi16(uvLo, forB), _mm_madd_epi16(uvHi, forB)}};
}

// Terms of 8 pairs from the low 8 bytes of Cb and Cr (each term shared by two pixels).
inline PairTerms termsForPairs(__m128i cb, __m128i cr)
{
    const Products p = products(centred(cb, false), centred(cr, false));
    return {split(p.r[0], p.r[1]), split(p.g[0], p.g[1]), split(p.b[0], p.b[1])};
}

inline PairTerms termsFor8Pairs(const uint8_t* cb, const uint8_t* cr)
{
    // Loads just 8 bytes from each plane; a 16-byte load at the last block could run past the end
    // of the chroma row.
    return termsForPairs(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)));
}

// As split, for 16 pixels that each have their own chroma term.
inline SplitTerm splitEach(const __m128i lo[2], const __m128i hi[2])
{
    const __m128i mask = _mm_set1_epi32(255);
    // Nothing is doubled here: lo supplies pixels 0 to 7 and hi pixels 8 to 15, so the result has
    // the layout that split gives and channel can take either.
    return {{_mm_packs_epi32(_mm_srai_epi32(lo[0], 8), _mm_srai_epi32(lo[1], 8)),
             _mm_packs_epi32(_mm_srai_epi32(hi[0], 8), _mm_srai_epi32(hi[1], 8))},
            {_mm_packs_epi32(_mm_and_si128(lo[0], mask), _mm_and_si128(lo[1], mask)),
             _mm_packs_epi32(_mm_and_si128(hi[0], mask), _mm_and_si128(hi[1], mask))}};
}

// Terms of 16 pixels from 16 bytes each of Cb and Cr (4:4:4).
inline PairTerms termsFor16Pixels(__m128i cb, __m128i cr)
{
    const Products lo = products(centred(cb, false), centred(cr, false));
    const Products hi = products(centred(cb, true), centred(cr, true));
    return {splitEach(lo.r, hi.r), splitEach(lo.g, hi.g), splitEach(lo.b, hi.b)};
}

// Clamped channel bytes of 16 pixels from their luma words, luma terms and chroma terms.
inline __m128i channel(const __m128i y[2], const __m128i lumaTerm[2], const SplitTerm& t)
{
    __m128i v[2];
    for (int i = 0; i < 2; ++i) {
        // For y = 235 and Cr = 240 the red term is 409 * 112 = 45808, split into high 178 and low
        // 240. The shifted part is (9870 + 240 - 4640) >> 8 = 21, and 235 + 178 + 21 = 434.
        v[i] = _mm_add_epi16(_mm_add_epi16(_mm_srai_epi16(_mm_add_epi16(lumaTerm[i], t.low[i]), 8), y[i]),
                             t.high[i]);
    }
    // The unsigned pack is the clamp to 0..255: the 434 above becomes 255 and a negative sum
    // becomes 0. The sums stay far inside 16 bits, so no lane has wrapped before this point.
    return _mm_packus_epi16(v[0], v[1]);
}

// Decodes 16 pixels of one row from their 16 luma bytes into 64 bytes of ARGB.
inline void decode16(uint8_t* d, __m128i yb, const PairTerms& t)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i y[2] = {_mm_unpacklo_epi8(yb, zero), _mm_unpackhi_epi8(yb, zero)};
    // 42 is what remains of 298 after 256, whose share is the plain y added in channel. With
    // neutral chroma, y = 16 gives 16 + ((672 - 4640) >> 8) = 16 - 16 = 0, and y = 235 gives 235 +
    // 20 = 255.
    const __m128i k42 = _mm_set1_epi16(42), offset = _mm_set1_epi16(-4640);
    const __m128i lumaTerm[2] = {_mm_add_epi16(_mm_mullo_epi16(y[0], k42), offset),
                                 _mm_add_epi16(_mm_mullo_epi16(y[1], k42), offset)};
    storeARGB64(d, channel(y, lumaTerm, t.r), channel(y, lumaTerm, t.g), channel(y, lumaTerm, t.b));
}

// Eight 10-bit words (masked, >> 2) as the low 8 bytes.
inline __m128i tenTo8Low(const uint8_t* p)
{
    const __m128i w = _mm_srli_epi16(_mm_and_si128(load(p), _mm_set1_epi16(0x3FF)), 2);
    // The upper 8 bytes repeat the lower ones and are ignored by termsForPairs.
    return _mm_packus_epi16(w, w);
}

// Four bytes, each repeated twice, as the low 8 bytes.
inline __m128i fourDoubled(const uint8_t* p)
{
    int32_t v;
    // memcpy reads exactly four bytes from an address that may be unaligned.
    std::memcpy(&v, p, 4);
    const __m128i b = _mm_cvtsi32_si128(v);
    // Bytes a, b, c, d become a, a, b, b, c, c, d, d. split doubles the terms once more, so each
    // chroma sample reaches four pixels, as 4:1:1 needs.
    return _mm_unpacklo_epi8(b, b);
}

inline __m128i highBytes(const uint8_t* p)
{
    return _mm_packus_epi16(_mm_srli_epi16(load(p), 8), _mm_srli_epi16(load(p + 16), 8));
}

} // namespace

void AVMPack2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    int64_t k = 0;
    // A block is taken only when 16 whole pairs remain, so no load or store passes the end of the
    // row. One block is 16 bytes each of Cb and Cr, 32 of luma and 64 of output.
    for (; k + 16 <= pairs; k += 16) {
        store2vuy64(d + 4 * k, load(cb + k), load(cr + k), load(y + 2 * k), load(y + 2 * k + 16));
    }
    // With 20 pairs the loop stops at k = 16 and the scalar row does the last 4. With none left
    // its count is 0 and it does nothing. The offsets must match those in the loop.
    AVMPack2vuyRowScalar(d + 4 * k, y + 2 * k, cb + k, cr + k, pairs - k);
}

void AVMPack10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    int64_t k = 0;
    for (; k + 16 <= pairs; k += 16) {
        // Samples are two bytes wide, so the offsets are twice those of the 8-bit row, and the
        // second 16 luma words start 32 bytes on.
        store2vuy64(d + 4 * k, tenTo8(cb + 2 * k), tenTo8(cr + 2 * k), tenTo8(y + 4 * k),
                    tenTo8(y + 4 * k + 32));
    }
    AVMPack10To2vuyRowScalar(d + 4 * k, y + 4 * k, cb + 2 * k, cr + 2 * k, pairs - k);
}

void AVMPack444x10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int64_t pairs)
{
    int64_t k = 0;
    for (; k + 16 <= pairs; k += 16) {
        // Chroma has a word for each pixel here, so it advances by 4 bytes per pair, like luma.
        store2vuy64(d + 4 * k, averagedTenTo8(cb + 4 * k), averagedTenTo8(cr + 4 * k), tenTo8(y + 4 * k),
                    tenTo8(y + 4 * k + 32));
    }
    AVMPack444x10To2vuyRowScalar(d + 4 * k, y + 4 * k, cb + 4 * k, cr + 4 * k, pairs - k);
}

void AVMDecodePairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    int64_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        // Eight pairs are 16 pixels, or 64 bytes of ARGB, hence 8 output bytes per pair.
        decode16(d + 8 * k, load(y + 2 * k), termsFor8Pairs(cb + k, cr + k));
    }
    AVMDecodePairsRowScalar(d + 8 * k, y + 2 * k, cb + k, cr + k, pairs - k);
}

void AVMDecodePairsTwoRowsSSE2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1,
                               const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    int64_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        // The terms depend on chroma alone, so one set serves both luma rows. The scalar tail
        // computes them anew for each row, with the same result.
        const PairTerms t = termsFor8Pairs(cb + k, cr + k);
        decode16(d0 + 8 * k, load(y0 + 2 * k), t);
        decode16(d1 + 8 * k, load(y1 + 2 * k), t);
    }
    AVMDecodePairsRowScalar(d0 + 8 * k, y0 + 2 * k, cb + k, cr + k, pairs - k);
    AVMDecodePairsRowScalar(d1 + 8 * k, y1 + 2 * k, cb + k, cr + k, pairs - k);
}

void AVMDecode10PairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                             int64_t pairs)
{
    int64_t k = 0;
    for (; k + 8 <= pairs; k += 8) {
        // Luma fills all 16 bytes while chroma needs just eight words, which is why the two use
        // different loaders.
        decode16(d + 8 * k, tenTo8(y + 4 * k), termsForPairs(tenTo8Low(cb + 2 * k), tenTo8Low(cr + 2 * k)));
    }
    AVMDecode10PairsRowScalar(d + 8 * k, y + 4 * k, cb + 2 * k, cr + 2 * k, pairs - k);
}

void AVMDecode444x10RowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            int64_t pixels)
{
    int64_t i = 0;
    for (; i + 16 <= pixels; i += 16) {
        // Each pixel has its own chroma, so the terms come from termsFor16Pixels, without the
        // doubling of the paired rows.
        decode16(d + 4 * i, tenTo8(y + 2 * i), termsFor16Pixels(tenTo8(cb + 2 * i), tenTo8(cr + 2 * i)));
    }
    AVMDecode444x10RowScalar(d + 4 * i, y + 2 * i, cb + 2 * i, cr + 2 * i, pixels - i);
}

void AVMDecode411RowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t groups)
{
    int64_t g = 0;
    for (; g + 4 <= groups; g += 4) {
        // Four groups make one block of 16 pixels, from 16 luma bytes and 4 bytes of each chroma
        // plane.
        decode16(d + 16 * g, load(y + 4 * g), termsForPairs(fourDoubled(cb + g), fourDoubled(cr + g)));
    }
    AVMDecode411RowScalar(d + 16 * g, y + 4 * g, cb + g, cr + g, groups - g);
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

// Without SSE2 the same names are still defined and hand the whole row to the scalar code, so the
// conversions below build unchanged on other targets. A new vector row needs a counterpart in this
// branch.
void AVMPack2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMPack2vuyRowScalar(d, y, cb, cr, pairs);
}
void AVMPack10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMPack10To2vuyRowScalar(d, y, cb, cr, pairs);
}
void AVMPack444x10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int64_t pairs)
{
    AVMPack444x10To2vuyRowScalar(d, y, cb, cr, pairs);
}
void AVMDecodePairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMDecodePairsRowScalar(d, y, cb, cr, pairs);
}
void AVMDecodePairsTwoRowsSSE2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1,
                               const uint8_t* cb, const uint8_t* cr, int64_t pairs)
{
    AVMDecodePairsRowScalar(d0, y0, cb, cr, pairs);
    AVMDecodePairsRowScalar(d1, y1, cb, cr, pairs);
}
void AVMDecode10PairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                             int64_t pairs)
{
    AVMDecode10PairsRowScalar(d, y, cb, cr, pairs);
}
void AVMDecode444x10RowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            int64_t pixels)
{
    AVMDecode444x10RowScalar(d, y, cb, cr, pixels);
}
void AVMDecode411RowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t groups)
{
    AVMDecode411RowScalar(d, y, cb, cr, groups);
}
void AVMRGB48PlanarRowSSE2(uint8_t* d, const uint8_t* r, const uint8_t* g, const uint8_t* b, int64_t pixels)
{
    AVMRGB48PlanarRowScalar(d, r, g, b, pixels);
}

#endif

namespace {
// A '2vuy' pair takes 4 bytes, so 2 per pixel, and an ARGB pixel takes 4. These constants stand
// outside the SSE2 condition because both builds use them.
constexpr AVMPackedOutput kTo2vuy{4, 2, 1};
constexpr AVMPackedOutput kToARGB{4, 4, 1};
} // namespace

bool YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    // This is the row function of the 4:2:2 conversion too: within one row 4:2:0 has the same two
    // lumas per chroma sample, so only the layout differs.
    return AVMConvertPlanarRows(e, "YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2", kAVMLayout420,
                                kTo2vuy, AVMPack2vuyRowSSE2);
}

bool Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    return AVMConvertPlanarRows(e, "Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2", kAVMLayout422,
                                kTo2vuy, AVMPack2vuyRowSSE2);
}

bool YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* e, int32_t,
                                                            const void*)
{
    // The row function counts in pairs and averages two chroma words for each, so it must go with
    // the 4:4:4 layout made for pairs.
    return AVMConvertPlanarRows(e, "YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2",
                                kAVMLayout444x10Pairs, kTo2vuy, AVMPack444x10To2vuyRowSSE2);
}

bool YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2(AVMPixelConversionEssence* e, int32_t,
                                                                const void*)
{
    return AVMConvertPlanarRows(e, "YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2",
                                kAVMLayout422x10, kTo2vuy, AVMPack10To2vuyRowSSE2);
}

bool YUV420_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2(AVMPixelConversionEssence* e, int32_t,
                                                                const void*)
{
    return AVMConvertPlanarRows(e, "YUV420_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2",
                                kAVMLayout420x10, kTo2vuy, AVMPack10To2vuyRowSSE2);
}

bool RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2(AVMPixelConversionEssence* e, int32_t, const void*)
{
    // Gives the same bytes as the version without the suffix, which passes the same layout and
    // sizes with the scalar row.
    return AVMConvertPlanarRows(e, "RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2", kAVMLayoutRGB48Planar,
                                kToARGB, AVMRGB48PlanarRowSSE2);
}

} // namespace pellix
