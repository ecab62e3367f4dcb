/*
 * Runs the sample converters over short planes and compares the results with worked values: full
 * scale, over-range, infinities, NaN and negative fractions. A converter takes arrays of plane
 * pointers, a sample count and a plane count. The convert helper wraps that call for a single
 * plane, while the tests for several planes and for non-positive counts build the arrays
 * themselves.
 */
#include "media/audio/AVMAudioConverters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace pellix;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs a converter over one plane and returns what it wrote.
template <typename Dst, typename Src>
std::vector<Dst> convert(AVMAudioConversionMethod method, const std::vector<Src>& in)
{
    // One output word for each input word, zeroed first. The converters take untyped pointers, so
    // the compiler can't check Src and Dst: a type narrower than the converter's own word would
    // make it run past the vector.
    std::vector<Dst> out(in.size());
    const void* src[] = {in.data()};
    void* dst[] = {out.data()};
    method(src, int32_t(in.size()), dst, 1);
    return out;
}

} // namespace

TEST(AVMAudioConverters, FloatToSignedIntegersSaturateAndSilenceNaN)
{
    const std::vector<float> in{1.0f, -1.0f, 0.5f, 1.5f, -3.0f, 0.0f, kNaN, kInf, -kInf, -0.25f};
    // The scale is 2^31: 0.5 gives 1073741824, while 1.0 would give 2147483648, one more than
    // fits, and stops at the maximum. The minimum is written as a subtraction because its positive
    // part doesn't fit an int.
    EXPECT_EQ((convert<int32_t>(AVM_Audio_32BitFloat_To_32BitSignedInteger, in)),
              (std::vector<int32_t>{2147483647, -2147483647 - 1, 1073741824, 2147483647, -2147483647 - 1, 0,
                                    0, 2147483647, -2147483647 - 1, -536870912}));
    // The scale is 32767 and fractions are cut toward zero: 0.5 gives 16383.5, so 16383, and -0.25
    // gives -8191.75, so -8191. Negative over-range stops at -32767, not -32768.
    EXPECT_EQ((convert<int16_t>(AVM_Audio_32BitFloat_To_16BitSignedInteger, in)),
              (std::vector<int16_t>{32767, -32767, 16383, 32767, -32767, 0, 0, 32767, -32767, -8191}));
    // The scale here is 2^31 + 65536, slightly above full range: 0.5 gives 1073741824 + 32768 =
    // 1073774592. Values near full scale therefore saturate a little before 1.0.
    EXPECT_EQ((convert<int32_t>(AVM_Audio_32BitPadded16BitFloat_To_32BitSignedInteger, in)),
              (std::vector<int32_t>{2147483647, -2147483647 - 1, 1073774592, 2147483647, -2147483647 - 1, 0,
                                    0, 2147483647, -2147483647 - 1, -536887296}));

    const std::vector<double> din{1.0, -1.0, 0.5, 2.0, -2.0, std::nan("")};
    // The scale is 2^63, so 0.5 is exactly 2^62, and 1.0 has to saturate because 2^63 doesn't fit.
    EXPECT_EQ((convert<int64_t>(AVM_Audio_64BitDouble_To_64BitSignedInteger, din)),
              (std::vector<int64_t>{std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                                    int64_t(1) << 62, std::numeric_limits<int64_t>::max(),
                                    std::numeric_limits<int64_t>::min(), 0}));
}

TEST(AVMAudioConverters, TwentyFourBitWordsRoundTripThroughFloat)
{
    // Low 24 bits are the two's-complement sample; the padding byte is ignored.
    const std::vector<int32_t> words{0x7FFFFF, 0, -1, -0x7FFFFF, -0x800000, 0x800000, 0x12000000 | 0x400000};
    const auto floats =
            convert<float>(AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint, words);
    // The divisor is 8388607, which makes 0x7FFFFF exactly 1.0. -0x800000 would land just below
    // -1.0 and is clamped, and 0x800000 has the same low 24 bits, so it gives the same. The last
    // word loses its top byte 0x12 and reads as 4194304.
    const std::vector<float> expected{1.0f,  0.0f,  float(-1.0 / 8388607),     -1.0f,
                                      -1.0f, -1.0f, float(4194304.0 / 8388607)};
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_FLOAT_EQ(floats[i], expected[i]) << "word " << words[i];

    const std::vector<float> in{1.0f, -1.0f, 0.5f, 2.0f, kNaN, -0.25f};
    const auto packed = convert<uint32_t>(
            AVM_Audio_32Bit_Float_To_24Bit_Signed_And_Padded_Integer_As_4xUInt8_32Bit_Word, in);
    std::vector<uint8_t> bytes(packed.size() * 4);
    std::memcpy(bytes.data(), packed.data(), bytes.size());
    // Low byte first: 1.0 is 0x7FFFFF and -1.0 is 0x800001. The fourth byte stays zero for the
    // negative sample too, so the sign is not extended into the padding.
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8)),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0x00, 0x01, 0x00, 0x80, 0x00}));

    // The packed word read back as a 24-bit sample gives the quantised float.
    std::vector<int32_t> asWords(packed.begin(), packed.end());
    // -1.0 arrives here as the positive int 0x00800001, so the reader must take the sign from bit
    // 23.
    const auto back = convert<float>(
            AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint, asWords);
    const auto quantised = convert<float>(AVM_Audio_24Bit_Padded_32Bit_Float_To_Temp, in);
    const std::vector<float> want{1.0f, -1.0f, 0.5f, 1.0f, 0.0f, -0.25f};
    for (size_t i = 0; i < in.size(); ++i) {
        // Both paths have to quantise alike, hence the exact comparison. Against the ideal value
        // one step is allowed: 0.5 × 8388607 is 4194303.5, which lies between two steps.
        EXPECT_EQ(back[i], quantised[i]) << i;
        EXPECT_NEAR(back[i], want[i], 1.0 / 8388607) << i;
    }
}

TEST(AVMAudioConverters, CopiesKeepWordsAndEveryPlane)
{
    // The planes hold different bytes, so a swapped plane or one left out would show.
    const std::vector<uint8_t> u8a{0x00, 0x80, 0xFF}, u8b{0x7F, 0x81, 0x01};
    std::vector<uint8_t> outA(3), outB(3);
    const void* src[] = {u8a.data(), u8b.data()};
    void* dst[] = {outA.data(), outB.data()};
    AVM_Audio_Copy_8BitUnsignedInteger_Audio(src, 3, dst, 2);
    EXPECT_EQ(outA, u8a);
    EXPECT_EQ(outB, u8b);

    EXPECT_EQ((convert<int16_t>(AVM_Audio_Copy_16BitSignedInteger_Audio,
                                std::vector<int16_t>{-32768, 1, 32767})),
              (std::vector<int16_t>{-32768, 1, 32767}));
    EXPECT_EQ((convert<int32_t>(AVM_Audio_Copy_32BitSignedInteger_Audio, std::vector<int32_t>{INT32_MIN, 7})),
              (std::vector<int32_t>{INT32_MIN, 7}));
}

TEST(AVMAudioConverters, NonPositiveCountsWriteNothing)
{
    const AVMAudioConversionMethod methods[] = {
            AVM_Audio_Copy_32BitSignedInteger_Audio,
            AVM_Audio_Copy_16BitSignedInteger_Audio,
            AVM_Audio_Copy_8BitUnsignedInteger_Audio,
            AVM_Audio_64BitDouble_To_64BitSignedInteger,
            AVM_Audio_32BitFloat_To_32BitSignedInteger,
            AVM_Audio_32BitFloat_To_16BitSignedInteger,
            AVM_Audio_32BitPadded16BitFloat_To_32BitSignedInteger,
            AVM_Audio_32Bit_Signed_Integer_To_Signed_24Bit_Clamped_32Bit_FloatingPoint,
            AVM_Audio_24Bit_Padded_32Bit_Float_To_Temp,
            AVM_Audio_32Bit_Float_To_24Bit_Signed_And_Padded_Integer_As_4xUInt8_32Bit_Word};
    // Aligned to 8 bytes because one of the converters works on doubles. The input starts with a
    // non-zero byte, so a copied sample would show in out[0].
    alignas(8) uint8_t in[16] = {1, 2, 3}, out[16] = {};
    const void* src[] = {in};
    void* dst[] = {out};
    // Each pair has one count that is zero or negative and one that is not, so both counts must be
    // tested, and tested as signed numbers: -1 taken as unsigned would run far past the arrays.
    for (auto method : methods)
        for (auto [samples, planes] : {std::pair{0, 1}, {1, 0}, {-1, 1}, {1, -5}}) {
            method(src, samples, dst, planes);
            EXPECT_EQ(out[0], 0);
        }
}
