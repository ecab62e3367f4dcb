// Plane-by-plane audio sample converters (all of type AVMAudioConversionMethod). Floating-point
// inputs are limited to [-1, 1], NaN counts as silence, integer results saturate.
#pragma once

#include "media/audio/AVMAudioDescriptions.h"

#include <cstdint>

namespace pellix {

void AVM_Audio_Copy_32BitSignedInteger_Audio(const void* const* src, int32_t samples, void* const* dst,
                                             int32_t planes);
void AVM_Audio_Copy_16BitSignedInteger_Audio(const void* const* src, int32_t samples, void* const* dst,
                                             int32_t planes);
void AVM_Audio_Copy_8BitUnsignedInteger_Audio(const void* const* src, int32_t samples, void* const* dst,
                                              int32_t planes);

// double -> int64: x * 2^63, +1.0 gives INT64_MAX.
void AVM_Audio_64BitDouble_To_64BitSignedInteger(const void* const* src, int32_t samples, void* const* dst,
                                                 int32_t planes);
// float -> int32: x * 2^31 in single precision, +1.0 gives INT32_MAX.
void AVM_Audio_32BitFloat_To_32BitSignedInteger(const void* const* src, int32_t samples, void* const* dst,
                                                int32_t planes);
// float -> int16: x * 32767.
void AVM_Audio_32BitFloat_To_16BitSignedInteger(const void* const* src, int32_t samples, void* const* dst,
                                                int32_t planes);
// float -> int32 through a 16-bit sample: the top 16 bits of x * 2^31, rescaled by 2^31 / 32767.
void AVM_Audio_32BitPadded16BitFloat_To_32BitSignedInteger(const void* const* src, int32_t samples,
                                                           void* const* dst, int32_t planes);
// int32 holding a two's-complement 24-bit sample in its low 24 bits (the top 8 bits are
// padding) -> float sample / 8388607, limited to [-1, 1].
void AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint(const void* const* src,
                                                                                int32_t samples,
                                                                                void* const* dst,
                                                                                int32_t planes);
// float -> float quantised to a 24-bit sample (x * 8388607, truncated) and scaled back.
void AVM_Audio_24Bit_Padded_32Bit_Float_To_Temp(const void* const* src, int32_t samples, void* const* dst,
                                                int32_t planes);
// float -> four bytes: the 24-bit sample x * 8388607 little-endian in bytes 0-2, byte 3 is 0.
void AVM_Audio_32Bit_Float_To_24Bit_Signed_And_Padded_Integer_As_4xUInt8_32Bit_Word(const void* const* src,
                                                                                    int32_t samples,
                                                                                    void* const* dst,
                                                                                    int32_t planes);

} // namespace pellix
