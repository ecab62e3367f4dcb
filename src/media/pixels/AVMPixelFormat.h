// The 64-bit pixel-format word: FourCC in bits 0-31 plus colour model, platform flag, plane count,
// component depth and a bytes-per-pixel ratio; the table of the known formats and their FourCCs.
#pragma once

#include <array>
#include <cstdint>

namespace pellix {

using AVMPixelFormat = uint64_t;

// Builds a FourCC with the first character in the most significant byte ('2vuy' = 0x32767579).
constexpr uint32_t AVMFourCharCode(char a, char b, char c, char d)
{
    // Each character passes through uint8_t so that one with its high bit set is not sign-extended
    // over the other bytes, and is widened to 32 bits before the shift so that the top byte does
    // not land in the sign bit of an int.
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

// FourCCs of the known formats (the two numeric platform types are the numbers themselves).
inline constexpr uint32_t kAVMFourCC_2vuy = AVMFourCharCode('2', 'v', 'u', 'y');
inline constexpr uint32_t kAVMFourCC_p442 = AVMFourCharCode('p', '4', '4', '2');
inline constexpr uint32_t kAVMFourCC_y420 = AVMFourCharCode('y', '4', '2', '0');
inline constexpr uint32_t kAVMFourCC_py48 = AVMFourCharCode('p', 'y', '4', '8');
inline constexpr uint32_t kAVMFourCC_pyv8 = AVMFourCharCode('p', 'y', 'v', '8');
inline constexpr uint32_t kAVMFourCC_p411 = AVMFourCharCode('p', '4', '1', '1');
inline constexpr uint32_t kAVMFourCC_v210 = AVMFourCharCode('v', '2', '1', '0');
// Case counts in a match: capital 'P' is 0x50 and small 'p' is 0x70, so 'p210' does not find this
// entry.
inline constexpr uint32_t kAVMFourCC_P210 = AVMFourCharCode('P', '2', '1', '0');
inline constexpr uint32_t kAVMFourCC_v216 = AVMFourCharCode('v', '2', '1', '6');
inline constexpr uint32_t kAVMFourCC_v40Native = AVMFourCharCode('v', '4', '0', '>');
inline constexpr uint32_t kAVMFourCC_v408 = AVMFourCharCode('v', '4', '0', '8');
inline constexpr uint32_t kAVMFourCC_y416 = AVMFourCharCode('y', '4', '1', '6');
inline constexpr uint32_t kAVMFourCC_v410 = AVMFourCharCode('v', '4', '1', '0');
inline constexpr uint32_t kAVMFourCC_P410 = AVMFourCharCode('P', '4', '1', '0');
inline constexpr uint32_t kAVMFourCC_r55p = AVMFourCharCode('r', '5', '5', 'p');
inline constexpr uint32_t kAVMFourCC_L555 = AVMFourCharCode('L', '5', '5', '5');
inline constexpr uint32_t kAVMFourCC_24RGB = 24;
inline constexpr uint32_t kAVMFourCC_r24p = AVMFourCharCode('r', '2', '4', 'p');
inline constexpr uint32_t kAVMFourCC_24BG = AVMFourCharCode('2', '4', 'B', 'G');
inline constexpr uint32_t kAVMFourCC_b24p = AVMFourCharCode('b', '2', '4', 'p');
inline constexpr uint32_t kAVMFourCC_R10k = AVMFourCharCode('R', '1', '0', 'k');
inline constexpr uint32_t kAVMFourCC_p30g = AVMFourCharCode('p', '3', '0', 'g');
inline constexpr uint32_t kAVMFourCC_32ARGB = 32;
inline constexpr uint32_t kAVMFourCC_p32a = AVMFourCharCode('p', '3', '2', 'a');
inline constexpr uint32_t kAVMFourCC_b48r = AVMFourCharCode('b', '4', '8', 'r');
inline constexpr uint32_t kAVMFourCC_r48p = AVMFourCharCode('r', '4', '8', 'p');
inline constexpr uint32_t kAVMFourCC_b64a = AVMFourCharCode('b', '6', '4', 'a');
inline constexpr uint32_t kAVMFourCC_p64a = AVMFourCharCode('p', '6', '4', 'a');
inline constexpr uint32_t kAVMFourCC_420v = AVMFourCharCode('4', '2', '0', 'v');
inline constexpr uint32_t kAVMFourCC_420f = AVMFourCharCode('4', '2', '0', 'f');
inline constexpr uint32_t kAVMFourCC_BGRA = AVMFourCharCode('B', 'G', 'R', 'A');

// The known format words.
inline constexpr AVMPixelFormat kAVMPixelFormat_2vuy = 0x012041C132767579ULL;
// Read with the queries below, the upper half 0x01204301 splits into 0x01 (colour model 1, neither
// flag set), 0x43 (3 planes, 8 bits per component) and 0x0120 (ratio 4/2, so 2 bytes per pixel).
inline constexpr AVMPixelFormat kAVMPixelFormat_p442 = 0x0120430170343432ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_y420 = 0x0120034179343230ULL;
// This word, pyv8 and v40Native carry no ratio bits, so their row size comes out as 0. A caller
// has to get the size of such rows some other way.
inline constexpr AVMPixelFormat kAVMPixelFormat_py48 = 0x0000010170793438ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_pyv8 = 0x0000000070797638ULL;
// The ratio bits 0x0230 read as 6/4, or 1.5 bytes per pixel. That is one figure for the three
// planes together, not the row size of a single plane.
inline constexpr AVMPixelFormat kAVMPixelFormat_p411 = 0x0230430170343131ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_v210 = 0x0140514176323130ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_P210 = 0x0140530150323130ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_v216 = 0x0140814176323136ULL;
// Of the fields above the FourCC just bit 39 is set here: the word counts as native presentation
// but not as platform compatible, and its plane count and depth read 0.
inline constexpr AVMPixelFormat kAVMPixelFormat_v40Native = 0x000000807634303EULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_y416 = 0x00C0814179343136ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_v410 = 0x0098514176343130ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_P410 = 0x0098530150343130ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_r55p = 0x0090830272353570ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_L555 = 0x009029024C353535ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_24RGB = 0x0098414200000018ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_r24p = 0x0098430272323470ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_24BG = 0x0098414832344247ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_b24p = 0x0098430862323470ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_R10k = 0x00B081525231306BULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_p30g = 0x00B0831470333067ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_32ARGB = 0x00A041D200000020ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_p32a = 0x00A0441270333261ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_b48r = 0x00B0814262343872ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_r48p = 0x00B0830272343870ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_b64a = 0x00C081D262363461ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_p64a = 0x00C0845270363461ULL;
// This word and 420f share the upper half 0x01200241 and differ in the FourCC alone, so code that
// has to tell them apart must compare that. Both give 2 planes and a depth of 0.
inline constexpr AVMPixelFormat kAVMPixelFormat_420v = 0x0120024134323076ULL;
inline constexpr AVMPixelFormat kAVMPixelFormat_420f = 0x0120024134323066ULL;
// The upper half equals that of 32ARGB. The order of the components is not held in the fields, so
// the FourCC is what separates the two.
inline constexpr AVMPixelFormat kAVMPixelFormat_BGRA = 0x00A041D242475241ULL;

// The table in its fixed order; 'p411' stands twice, so 31 entries hold 30 formats.
inline constexpr std::array<AVMPixelFormat, 31> kAVMAllPixelFormats = {
        kAVMPixelFormat_2vuy,  kAVMPixelFormat_p442,      kAVMPixelFormat_y420,   kAVMPixelFormat_py48,
        kAVMPixelFormat_pyv8,  kAVMPixelFormat_p411,      kAVMPixelFormat_v210,   kAVMPixelFormat_P210,
        kAVMPixelFormat_v216,  kAVMPixelFormat_v40Native, kAVMPixelFormat_y416,   kAVMPixelFormat_v410,
        kAVMPixelFormat_P410,  kAVMPixelFormat_p411,      kAVMPixelFormat_r55p,   kAVMPixelFormat_L555,
        kAVMPixelFormat_24RGB, kAVMPixelFormat_r24p,      kAVMPixelFormat_24BG,   kAVMPixelFormat_b24p,
        kAVMPixelFormat_R10k,  kAVMPixelFormat_p30g,      kAVMPixelFormat_32ARGB, kAVMPixelFormat_p32a,
        kAVMPixelFormat_b48r,  kAVMPixelFormat_r48p,      kAVMPixelFormat_b64a,   kAVMPixelFormat_p64a,
        kAVMPixelFormat_420v,  kAVMPixelFormat_420f,      kAVMPixelFormat_BGRA,
};

// Field queries of the word.
constexpr uint32_t AVMPixelFormatFourCC(AVMPixelFormat f)
{
    return uint32_t(f & 0xFFFFFFFFULL);
}
constexpr uint32_t AVMPixelFormatColorModel(AVMPixelFormat f)
{
    // Six bits, 0 to 63. The result is a code to compare, not a set of sizes: 2vuy gives 1, and
    // BGRA gives 0x12 from its byte 0xD2 once the two flag bits above it are masked off.
    return uint32_t((f >> 32) & 0x3F);
}
constexpr bool AVMPixelFormatIsPlatformCompatible(AVMPixelFormat f)
{
    // Bit 38 decides whether AVMPlatformFourCCForPixelFormat hands out the FourCC: 2vuy (byte
    // 0xC1) has it set, p442 (byte 0x01) does not.
    return ((f >> 38) & 1) != 0;
}
constexpr bool AVMPixelFormatIsNativePresentation(AVMPixelFormat f)
{
    // Bit 39 is independent of bit 38. In the table 2vuy, v40Native, 32ARGB, b64a and BGRA have it
    // set, and v40Native has it without the platform flag.
    return ((f >> 39) & 1) != 0;
}
constexpr uint32_t AVMPixelFormatPlaneCount(AVMPixelFormat f)
{
    // Three bits, so at most 7. Packed 2vuy gives 1, 420v gives 2 and p64a gives 4; pyv8 and
    // v40Native give 0, so a result of 0 must be expected for known formats too.
    return uint32_t((f >> 40) & 0x7);
}
constexpr uint32_t AVMPixelFormatBitsPerComponent(AVMPixelFormat f)
{
    // Five bits, so at most 31; b64a (byte 0x81) gives 16. The field is 0 for y420, py48, pyv8,
    // v40Native, 420v and 420f, so a depth of 0 does not mean an unknown format.
    return uint32_t((f >> 43) & 0x1F);
}
constexpr uint32_t AVMPixelFormatBytesPerPixelNumerator(AVMPixelFormat f)
{
    // The ratio is stored unreduced: 2vuy holds 4 over 2, not 2 over 1. Neither half means
    // anything without the other.
    return uint32_t((f >> 51) & 0xF);
}
constexpr uint32_t AVMPixelFormatBytesPerPixelDenominator(AVMPixelFormat f)
{
    // This can be 0, also for known words, so test it before dividing, as
    // AVMPixelFormatBytesPerRow does.
    return uint32_t((f >> 55) & 0xF);
}

// The first known word whose FourCC matches; 0 when none does.
constexpr AVMPixelFormat AVMPixelFormatFromFourCC(uint32_t fourCC)
{
    // The second p411 entry is the same word as the first, so stopping at the first match loses
    // nothing.
    for (AVMPixelFormat f : kAVMAllPixelFormats) {
        if (AVMPixelFormatFourCC(f) == fourCC) {
            return f;
        }
    }
    // No word in the table is 0, so this result cannot be confused with a match.
    return 0;
}

// The platform pixel-buffer FourCC of a word, or 0xFFFFFFFF when the word is not a platform type.
inline constexpr uint32_t kAVMNoPlatformFourCC = 0xFFFFFFFFU;
constexpr uint32_t AVMPlatformFourCCForPixelFormat(AVMPixelFormat f)
{
    // No known FourCC equals the marker value, so passing it back to AVMPixelFormatFromFourCC
    // gives 0.
    return AVMPixelFormatIsPlatformCompatible(f) ? AVMPixelFormatFourCC(f) : kAVMNoPlatformFourCC;
}

// Row size by the table's ratio: width x numerator / denominator, truncated; 0 when the word gives
// no denominator.
constexpr uint64_t AVMPixelFormatBytesPerRow(AVMPixelFormat f, uint64_t width)
{
    const uint64_t den = AVMPixelFormatBytesPerPixelDenominator(f);
    // Multiplying first keeps fractional ratios: p411 at width 7 gives 7 x 6 / 4 = 10, while 6 / 4
    // taken first would shrink to 1 and give 7.
    return den == 0 ? 0 : width * AVMPixelFormatBytesPerPixelNumerator(f) / den;
}

} // namespace pellix
