// Row kernels of the vectorised conversions and the scalar rows they must equal byte for byte
// (the scalar rows also finish whatever a vector step leaves over at the end of a row).
#pragma once

#include "media/pixels/AVMColorArithmetic.h"

#include <cstdint>

namespace pellix {

// '2vuy' pairs [Cb[k], Y[2k], Cr[k], Y[2k+1]] from 8-bit planes.
inline void AVMPack2vuyRowScalar(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                 int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        d[4 * k] = cb[k];
        d[4 * k + 1] = y[2 * k];
        d[4 * k + 2] = cr[k];
        d[4 * k + 3] = y[2 * k + 1];
    }
}

inline uint32_t AVMLoad10(const uint8_t* p)
{
    return AVMLoad16(p) & 0x3FFU;
}

// '2vuy' pairs from 4:2:2 10-bit words (each sample >> 2).
inline void AVMPack10To2vuyRowScalar(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                     int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        d[4 * k] = uint8_t(AVMLoad10(cb + 2 * k) >> 2);
        d[4 * k + 1] = uint8_t(AVMLoad10(y + 4 * k) >> 2);
        d[4 * k + 2] = uint8_t(AVMLoad10(cr + 2 * k) >> 2);
        d[4 * k + 3] = uint8_t(AVMLoad10(y + 4 * k + 2) >> 2);
    }
}

// '2vuy' pairs from 4:4:4 10-bit words; each pair's chroma is the average of its two samples.
inline void AVMPack444x10To2vuyRowScalar(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                         int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        d[4 * k] = uint8_t(((AVMLoad10(cb + 4 * k) >> 2) + (AVMLoad10(cb + 4 * k + 2) >> 2)) >> 1);
        d[4 * k + 1] = uint8_t(AVMLoad10(y + 4 * k) >> 2);
        d[4 * k + 2] = uint8_t(((AVMLoad10(cr + 4 * k) >> 2) + (AVMLoad10(cr + 4 * k + 2) >> 2)) >> 1);
        d[4 * k + 3] = uint8_t(AVMLoad10(y + 4 * k + 2) >> 2);
    }
}

// 8-bit ARGB pixels from 8-bit luma and one chroma sample per pair (integer decode).
inline void AVMDecodePairsRowScalar(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                    int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        const AVMChromaTerms t = AVMChromaTermsFor(cb[k], cr[k]);
        AVMDecodeARGB8(d + 8 * k, y[2 * k], t);
        AVMDecodeARGB8(d + 8 * k + 4, y[2 * k + 1], t);
    }
}

// 8-bit ARGB pixels from 4:2:2 10-bit words, one chroma word per pair (each sample >> 2).
inline void AVMDecode10PairsRowScalar(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                      int64_t pairs)
{
    for (int64_t k = 0; k < pairs; ++k) {
        const AVMChromaTerms t =
                AVMChromaTermsFor(int32_t(AVMLoad10(cb + 2 * k) >> 2), int32_t(AVMLoad10(cr + 2 * k) >> 2));
        AVMDecodeARGB8(d + 8 * k, int32_t(AVMLoad10(y + 4 * k) >> 2), t);
        AVMDecodeARGB8(d + 8 * k + 4, int32_t(AVMLoad10(y + 4 * k + 2) >> 2), t);
    }
}

// 8-bit ARGB pixels from 4:4:4 10-bit words (each sample >> 2).
inline void AVMDecode444x10RowScalar(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                     int64_t pixels)
{
    for (int64_t i = 0; i < pixels; ++i) {
        const AVMChromaTerms t =
                AVMChromaTermsFor(int32_t(AVMLoad10(cb + 2 * i) >> 2), int32_t(AVMLoad10(cr + 2 * i) >> 2));
        AVMDecodeARGB8(d + 4 * i, int32_t(AVMLoad10(y + 2 * i) >> 2), t);
    }
}

// 8-bit ARGB pixels from 8-bit 4:1:1 planes: four pixels share one chroma sample.
inline void AVMDecode411RowScalar(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                  int64_t groups)
{
    for (int64_t g = 0; g < groups; ++g) {
        const AVMChromaTerms t = AVMChromaTermsFor(cb[g], cr[g]);
        for (int i = 0; i < 4; ++i) {
            AVMDecodeARGB8(d + 16 * g + 4 * i, y[4 * g + i], t);
        }
    }
}

// 8-bit ARGB from 16-bit R, G, B rows: [255, R >> 8, G >> 8, B >> 8].
inline void AVMRGB48PlanarRowScalar(uint8_t* d, const uint8_t* r, const uint8_t* g, const uint8_t* b,
                                    int64_t pixels)
{
    for (int64_t i = 0; i < pixels; ++i) {
        d[4 * i] = 255;
        d[4 * i + 1] = uint8_t(AVMLoad16(r + 2 * i) >> 8);
        d[4 * i + 2] = uint8_t(AVMLoad16(g + 2 * i) >> 8);
        d[4 * i + 3] = uint8_t(AVMLoad16(b + 2 * i) >> 8);
    }
}

// Vector rows (SSE2 on x86-64, the scalar rows elsewhere); same arguments and bytes as above.
void AVMPack2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs);
void AVMPack10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            int64_t pairs);
void AVMPack444x10To2vuyRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                int64_t pairs);
void AVMDecodePairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t pairs);
// Two rows sharing one chroma row (4:2:0): the chroma terms are computed once for both.
void AVMDecodePairsTwoRowsSSE2(uint8_t* d0, uint8_t* d1, const uint8_t* y0, const uint8_t* y1,
                               const uint8_t* cb, const uint8_t* cr, int64_t pairs);
void AVMDecode10PairsRowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                             int64_t pairs);
void AVMDecode444x10RowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                            int64_t pixels);
void AVMDecode411RowSSE2(uint8_t* d, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int64_t groups);
void AVMRGB48PlanarRowSSE2(uint8_t* d, const uint8_t* r, const uint8_t* g, const uint8_t* b, int64_t pixels);

} // namespace pellix
