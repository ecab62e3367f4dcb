/*
 * Converts or copies audio samples one plane at a time, where src and dst are arrays holding one
 * pointer per plane. Most converters hand forEachSample a small per-sample function, the plain
 * copies share copyPlanes, and the packed 24-bit writer has its own loop because it stores bytes.
 * Range handling sits in clampUnit, saturatingTruncate and sample24. Buffer sizes are not checked,
 * so the caller must supply room for the given number of samples in each plane.
 */
#include "media/audio/AVMAudioConverters.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace pellix {
namespace {

// x limited to [-1, 1]; NaN becomes 0 so that no integer conversion sees it.
double clampUnit(double x)
{
    if (std::isnan(x))
        return 0.0;
    return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

// Truncates toward zero and saturates at the integer type's limits.
template <typename Int, typename Real>
Int saturatingTruncate(Real v)
{
    // Converting an out-of-range float to an integer is undefined, so both limits are tested
    // before the cast. Adding 1 gives a power of two that Real holds exactly, whereas INT32_MAX
    // itself has no exact float value.
    constexpr Real top = Real(std::numeric_limits<Int>::max()) + Real(1); // 2^(bits-1), exact
    if (std::isnan(v))
        return 0;
    if (v >= top)
        return std::numeric_limits<Int>::max();
    if (v <= -top)
        return std::numeric_limits<Int>::min();
    return static_cast<Int>(v);
}

template <typename Src, typename Dst, typename Fn>
void forEachSample(const void* const* src, int32_t samples, void* const* dst, int32_t planes, Fn convert)
{
    // With no samples or no planes, neither pointer array is read.
    if (samples <= 0 || planes <= 0)
        return;
    for (int32_t p = 0; p < planes; ++p) {
        const Src* in = static_cast<const Src*>(src[p]);
        Dst* out = static_cast<Dst*>(dst[p]);
        for (int32_t i = 0; i < samples; ++i)
            out[i] = convert(in[i]);
    }
}

// Since memcpy is used, a source plane and its target must not overlap.
void copyPlanes(const void* const* src, int32_t samples, void* const* dst, int32_t planes,
                size_t bytesPerWord)
{
    if (samples <= 0 || planes <= 0)
        return;
    for (int32_t p = 0; p < planes; ++p)
        std::memcpy(dst[p], src[p], size_t(samples) * bytesPerWord);
}

// The 24-bit sample of a float: clamp(x) * 8388607, truncated.
int32_t sample24(float x)
{
    // 0.5 gives 4194303.5 and so 4194303. The range is symmetric: -1.0 gives -8388607, and
    // -8388608 is never produced.
    return static_cast<int32_t>(clampUnit(x) * kAVMAudioMaxSigned24BitValue);
}

} // namespace

void AVM_Audio_Copy_32BitSignedInteger_Audio(const void* const* src, int32_t samples, void* const* dst,
                                             int32_t planes)
{
    copyPlanes(src, samples, dst, planes, 4);
}

void AVM_Audio_Copy_16BitSignedInteger_Audio(const void* const* src, int32_t samples, void* const* dst,
                                             int32_t planes)
{
    copyPlanes(src, samples, dst, planes, 2);
}

void AVM_Audio_Copy_8BitUnsignedInteger_Audio(const void* const* src, int32_t samples, void* const* dst,
                                              int32_t planes)
{
    copyPlanes(src, samples, dst, planes, 1);
}

void AVM_Audio_64BitDouble_To_64BitSignedInteger(const void* const* src, int32_t samples, void* const* dst,
                                                 int32_t planes)
{
    forEachSample<double, int64_t>(src, samples, dst, planes, [](double x) {
        // +1.0 scales to exactly 2^63, one above INT64_MAX, so clamping alone is not enough and
        // the conversion must saturate.
        return saturatingTruncate<int64_t>(clampUnit(x) * 9223372036854775808.0);
    });
}

void AVM_Audio_32BitFloat_To_32BitSignedInteger(const void* const* src, int32_t samples, void* const* dst,
                                                int32_t planes)
{
    forEachSample<float, int32_t>(src, samples, dst, planes, [](float x) {
        // 0.5 gives 1073741824, while +1.0 reaches 2^31 and is held at INT32_MAX.
        return saturatingTruncate<int32_t>(static_cast<float>(clampUnit(x)) * 2147483648.0f);
    });
}

void AVM_Audio_32BitFloat_To_16BitSignedInteger(const void* const* src, int32_t samples, void* const* dst,
                                                int32_t planes)
{
    forEachSample<float, int16_t>(src, samples, dst, planes, [](float x) {
        // A plain cast is enough here, because the clamped product stays within -32767 to 32767;
        // 0.5 gives 16383.
        return static_cast<int16_t>(static_cast<float>(clampUnit(x)) * 32767.0f);
    });
}

void AVM_Audio_32BitPadded16BitFloat_To_32BitSignedInteger(const void* const* src, int32_t samples,
                                                           void* const* dst, int32_t planes)
{
    forEachSample<float, int32_t>(src, samples, dst, planes, [](float x) {
        // There is no clampUnit in this converter: the saturating conversion limits the input and
        // turns NaN into 0.
        const int32_t full = saturatingTruncate<int32_t>(x * 2147483648.0f);
        const int16_t top = static_cast<int16_t>(full >> 16);
        // The second saturation is needed at both ends. +1.0 has 32767 as its top half and scales
        // back to 2^31, one too many; -1.0 has -32768, which scales to just below -2^31.
        return saturatingTruncate<int32_t>(float(top) / 32767.0f * 2147483648.0f);
    });
}

void AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint(const void* const* src,
                                                                                int32_t samples,
                                                                                void* const* dst,
                                                                                int32_t planes)
{
    // The left shift is done on an unsigned value so that bits can be pushed out without signed
    // overflow. A word of 0x00FFFFFF becomes 0xFFFFFF00 and then -1, whatever the padding held.
    forEachSample<int32_t, float>(src, samples, dst, planes, [](int32_t v) {
        // Sign-extend bit 23 over the padding bits.
        const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(v) << 8) >> 8;
        // The clamp matters for one sample value: -8388608 divided by 8388607 lies just below -1.
        return static_cast<float>(clampUnit(double(s) / kAVMAudioMaxSigned24BitValue));
    });
}

void AVM_Audio_24Bit_Padded_32Bit_Float_To_Temp(const void* const* src, int32_t samples, void* const* dst,
                                                int32_t planes)
{
    forEachSample<float, float>(src, samples, dst, planes, [](float x) {
        // The result shows the loss of a 24-bit step while staying float: 0.5 becomes 4194303 /
        // 8388607, about 0.49999994.
        return static_cast<float>(double(sample24(x)) / kAVMAudioMaxSigned24BitValue);
    });
}

void AVM_Audio_32Bit_Float_To_24Bit_Signed_And_Padded_Integer_As_4xUInt8_32Bit_Word(const void* const* src,
                                                                                    int32_t samples,
                                                                                    void* const* dst,
                                                                                    int32_t planes)
{
    if (samples <= 0 || planes <= 0)
        return;
    for (int32_t p = 0; p < planes; ++p) {
        const float* in = static_cast<const float*>(src[p]);
        uint8_t* out = static_cast<uint8_t*>(dst[p]);
        for (int32_t i = 0; i < samples; ++i) {
            // The unsigned form lets the bytes of a negative sample be taken by plain shifts: -1.0
            // is 0xFF800001 and is stored as 01 00 80 00.
            const uint32_t s = static_cast<uint32_t>(sample24(in[i]));
            out[4 * i] = uint8_t(s);
            out[4 * i + 1] = uint8_t(s >> 8);
            out[4 * i + 2] = uint8_t(s >> 16);
            // The sign is not repeated in this byte, so a reader must extend it from bit 23. Each
            // plane needs four bytes per sample.
            out[4 * i + 3] = 0;
        }
    }
}

} // namespace pellix
