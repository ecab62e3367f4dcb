// The conversion family: plain functions of type AVMPixelConversionMethod, one per pair of layouts.
// Each checks its planes first and returns false (one log line) instead of leaving them.
#pragma once

#include "media/pixels/AVMPixelConversionEssence.h"

#include <cstdint>

namespace pellix {

// Y'CbCr repacking, 8-bit
bool Y420_8Bit_Planar_To_Y422_8Bit_Interleaved_x86_scalar(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
// AVMPixelConverter tells methods apart by function address alone, so a scalar and an SSE2 version
// of one conversion are two separate entries to it. When both are candidates and neither counts as
// GPU, the one standing earlier in the output format's list is taken; the converter does not ask
// what the processor supports.
bool YUVU420_8Bit_PlanarToYUVU422_8Bit_Interleaved_sse2(AVMPixelConversionEssence* essence, int32_t flag,
                                                        const void* context);
// Both sides are 4:2:2, so chroma needs no resampling. A 1920-pixel row is 1920 Y, 960 Cb and 960
// Cr bytes in the planes and the same 3840 bytes once interleaved.
bool Y422_8Bit_Planar_To_Y422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                               const void* context);
// UYVY stores two pixels as Cb, Y0, Cr, Y1. A 16-byte SSE2 register holds four such groups, that
// is eight pixels.
bool Y422_8Bit_Planar_To_UYUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
bool Y410_8Bit_Planar_To_Y422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                               const void* context);
// 4:2:2 has a chroma row for each picture row and 4:2:0 has one for every two, so a 1080-row
// picture goes from 1080 chroma rows to 540.
bool Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar(AVMPixelConversionEssence* essence, int32_t flag,
                                                 const void* context);
// Video range keeps 8-bit luma in 16 to 235 and chroma in 16 to 240; this is the range that '420v'
// stands for.
bool Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_VideoRange(AVMPixelConversionEssence* essence, int32_t flag,
                                                            const void* context);
// Full range uses 0 to 255, as in '420f'. Its planes have the same sizes as the video-range ones,
// so a mix-up passes a size check and shows only as wrong contrast.
bool Y422_8Bit_Interleaved_To_Y420_8Bit_BiPlanar_FullRange(AVMPixelConversionEssence* essence, int32_t flag,
                                                           const void* context);
// Both sides are 4:2:0, so the number of chroma samples stays the same. At 1920 pixels, a Cb row
// and a Cr row of 960 bytes each become one row of 1920 bytes.
bool YUV420_8Bit_Planar_To_Y420_8Bit_BiPlanar(AVMPixelConversionEssence* essence, int32_t flag,
                                              const void* context);
// A 'v408' pixel takes four bytes, with its own Cb, Y, Cr and alpha. A 4:2:0 chroma sample covers
// a block of two by two pixels, so it has to serve four output pixels.
bool YUV420_8Bit_Planar_Alpha_To_V408(AVMPixelConversionEssence* essence, int32_t flag, const void* context);
// The layout is the same on both sides, but the essence carries separate input and output line
// sizes. Rows therefore have to be stepped separately, as one block copy would shear the picture
// when the two differ.
bool YUV420_Planar_To_YUV420_Planar(AVMPixelConversionEssence* essence, int32_t flag, const void* context);
bool YUV420_Interleaved_To_YUV420_Planar(AVMPixelConversionEssence* essence, int32_t flag,
                                         const void* context);
// Luma passes through at full size, while the Cb and Cr planes keep their width and end up with
// half the rows.
bool Y422_8Bit_Planar_To_Y420_8Bit_Planar(AVMPixelConversionEssence* essence, int32_t flag,
                                          const void* context);

// Y'CbCr sample-depth and sampling changes
bool YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
// 4:4:4 has Cb and Cr for each pixel and UYVY one of each for two, so half the chroma samples go.
// A 10-bit sample fills a 16-bit little-endian word, which makes a 1920-sample input row 3840
// bytes long in each plane.
bool YUV444_10Bit_PlanarLE_To_UYUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* essence, int32_t flag,
                                                            const void* context);
// Four 10-bit codes fall on each 8-bit code. In video range, white is 940 in 10 bits and 235 in 8
// bits, a factor of four.
bool YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                      const void* context);
bool YUV422_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2(AVMPixelConversionEssence* essence,
                                                                int32_t flag, const void* context);
// 4:2:0 10-bit pictures (each chroma row serves two picture rows); kept out of the format table,
// used directly where libswscale would otherwise convert them.
bool YUV420_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved_UYVY_SSE2(AVMPixelConversionEssence* essence,
                                                                int32_t flag, const void* context);
// 4:1:1 has one Cb and one Cr for four pixels. A 720-pixel row brings 180 of each where 4:2:2
// needs 360, so each input sample has to serve two output pairs.
bool YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                     const void* context);
bool YUV411_8Bit_PlanarLE_To_YUV422_8Bit_Interleaved_SSE2(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
bool YUV422_10Bit_PlanarLE_To_YUV422_10Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
// Going up in depth adds no detail, but the codes must be rescaled: video-range black and white
// move from 16 and 235 to 64 and 940.
bool YUV422_8Bit_Interleaved_To_YUV422_10Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                         const void* context);
bool YUV420_8Bit_Planar_To_YUV422_10Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// In 16 bits, video-range white is 60160, which is 940 times 64. Samples copied over without
// scaling would come out almost black.
bool YUV422_10Bit_PlanarLE_To_YUV422_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
// Four 16-bit components make eight bytes a pixel, or 15360 bytes for a row of 1920. The 4:2:2
// source has no alpha, so the fourth component cannot come from the input planes.
bool YUV422_10Bit_PlanarLE_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                        const void* context);
bool YUV422_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
// One four-byte input group, Cb, Y0, Cr, Y1, covers two output pixels of eight bytes each, so an
// output row is four times as long as its input row.
bool YUV422_8Bit_Interleaved_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
// Each Cb and Cr of the 4:1:1 input is needed by four neighbouring output pixels.
bool YUV411_8Bit_PlanarLE_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
// Here a chroma sample is needed by two pixels across and two rows down, so the same chroma row is
// read for a pair of output rows.
bool YUV420_8Bit_Planar_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                     const void* context);
// Sample depth stays at 10 bits; what grows is the horizontal chroma count, from one per pixel
// pair to one per pixel.
bool YUV422_10Bit_PlanarLE_To_YUV444_10Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);

// Y'CbCr to RGB
bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// The converter hands out the image as soon as a method returns true. However the rows are divided
// among threads, all of them must be written before the return.
bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_MultiCore(AVMPixelConversionEssence* essence,
                                                              int32_t flag, const void* context);
bool YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// Some Y'CbCr triples lie outside the RGB cube, so the matrix can give values below 0 or above 255
// that do not fit an 8-bit component.
bool YUV422_8Bit_Interleaved_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                      const void* context);
// A 64-bit ARGB pixel is four 16-bit components, twice the bytes of the 8-bit form: 15360 instead
// of 7680 for a row of 1920.
bool YUV422_8Bit_Interleaved_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
bool YUV422_8Bit_Planar_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                 const void* context);
bool YUV422_8Bit_Planar_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                  const void* context);
bool YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                 const void* context);
bool YUV420_8Bit_Planar_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                  const void* context);
bool YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                   const void* context);
bool YUV411_8Bit_PlanarLE_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// A 16-bit component can keep all 1024 levels of a 10-bit source apart, which an 8-bit component
// cannot.
bool YUV422_10Bit_PlanarLE_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                     const void* context);

// RGB to Y'CbCr
bool GBRP_10Bit_PlanarLE_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// Two 24-bit pixels, six bytes, become one four-byte group. The pair shares one Cb and one Cr, so
// converting back does not restore the exact colours.
bool RGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                     const void* context);
// A 555 pixel is a two-byte word with five bits, or 32 levels, for each colour. The low byte comes
// first, so the word has to be put together in that order before the colours are separated.
bool RGB_16Bit_555LE_Interleaved_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                            const void* context);
// The input has four bytes a pixel including alpha, and 4:2:2 has no place for alpha, so it is
// lost.
bool BGRA_8Bit_Interleaved_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                      const void* context);
bool RGB_16Bit_Planar_To_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                 const void* context);
// The pixel grows from three 16-bit components, six bytes, to four, eight bytes, so the output row
// is a third longer than the input row.
bool RGB_48Bit_Interleaved_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                        const void* context);
bool RGB_48Bit_Planar_To_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                   const void* context);
bool RGB_8Bit_Interleaved_TO_YUV4444_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                       const void* context);
bool ARGB_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                      const void* context);
// ARGB and RGBA rows have the same length, so a plane check cannot tell them apart. Reading one as
// the other takes alpha for a colour.
bool RGBA_8Bit_Interleaved_TO_YUV422_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                      const void* context);
// To become a candidate for a pair, a method must be in the input format's input list and in the
// output format's output list. Listed on one side only, it is left out without any message.
bool ARGB_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                         const void* context);
bool RGBA_8Bit_Interleaved_TO_YUV422_8Bit_HQ_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                         const void* context);
bool ARGB_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
bool RGBA_8Bit_Interleaved_TO_YUV422_16Bit_HQ_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
// Unlike 4:2:2, this output has room for alpha and for the chroma of each pixel, so nothing needs
// to be shared between neighbours.
bool ARGB_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                           const void* context);
bool RGBA_8Bit_Interleaved_TO_YUV4444_16Bit_HQ_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                           const void* context);

// RGB to RGB
bool RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                   const void* context);
// The ending of the name does not make a method count as GPU for the converter; being in
// AVMGPUAcceleratedConversionMethods does.
bool RGB_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved_1D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
// BGRA to ARGB reverses the four bytes of a pixel: 10 20 30 FF becomes FF 30 20 10.
bool BGRA_8Bit_Interleaved_To_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
bool RGB555_Interleaved_To_RGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                const void* context);
// Each pixel gathers one 16-bit sample from each of three planes and shrinks from six bytes to
// four.
bool RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                const void* context);
bool RGB_48Bit_Planar_To_ARGB_32Bit_Interleaved_SSE2(AVMPixelConversionEssence* essence, int32_t flag,
                                                     const void* context);
bool RGB_48Bit_Planar_To_ARGB_32Bit_In_ARGB_64BitSpace_Interleaved(AVMPixelConversionEssence* essence,
                                                                   int32_t flag, const void* context);
bool RGB_48Bit_Planar_To_ARGB_48Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                const void* context);
bool RGB_48Bit_Interleaved_To_ARGB_64Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                     const void* context);
bool RGB_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// This swaps the first and third byte of each pixel and leaves green in place. Doing it twice
// gives the input back.
bool BGR_24Bit_Interleaved_To_RGB_24Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// Alpha moves from the first byte to the last and the colours move up one place: FF 10 20 30
// becomes 10 20 30 FF.
bool ARGB_8Bit_Interleaved_TO_RGBA_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
// This is the opposite rotation: 10 20 30 FF becomes FF 10 20 30.
bool RGBA_8Bit_Interleaved_TO_ARGB_8Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
bool RGBA_8Bit_Interleaved_TO_ARGB_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                     const void* context);
bool RGB_Interleaved_To_RGB_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                        const void* context);
bool RGB_24Bit_Interleaved_To_RGB_24Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
bool RGB_16Bit_Interleaved_To_RGB_16Bit_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                    const void* context);
bool RGB_32Bit_Interleaved_BE_To_RGB_32Bit_BE_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
bool RGB_32Bit_Interleaved_SE_To_RGB_32Bit_BE_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
// Each 16-bit word has its two bytes exchanged: 0x1234 is stored as 34 12 on input and as 12 34 on
// output.
bool RGB_16Bit_LE_Interleaved_To_RGB_16Bit_BE_Interleaved(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
bool RGB_Planar_ToARGB_Interleaved(AVMPixelConversionEssence* essence, int32_t flag, const void* context);

// GPU members (each falls back to its CPU twin when no device can run it)
bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_1D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                           const void* context);
// Because of the CPU fallback, a true result means that the picture was converted, not that a
// device did the work.
bool YUV444_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                           const void* context);
// A device must have finished writing the output planes before the method returns, since the
// converter gives the image to its caller right after.
bool YUV422_10Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                           const void* context);
bool YUV422_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
// Without a request for GPU use, the converter drops these methods from the choice, even when a
// pair has no other candidate.
bool YUV420_8Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                        const void* context);
bool YUV411_8Bit_PlanarLE_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);
bool RGB_16Bit_Planar_To_ARGB_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                      const void* context);
// If several GPU methods fit a pair, the converter takes the first in the output format's list and
// does not try the next one when it fails.
bool YUV420_8Bit_Planar_To_YUV422_8Bit_Interleaved_2D_GPU(AVMPixelConversionEssence* essence, int32_t flag,
                                                          const void* context);

// Writes one '2vuy' row of `pairs` pairs [Cb[k], Y[2k], Cr[k], Y[2k+1]].
void Y420toY422_lastrow(uint8_t* destination, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr,
                        int32_t pairs);

} // namespace pellix
