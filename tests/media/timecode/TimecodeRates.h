// Frame-rate codes the timecode tests run over, with the labels a drop-frame count skips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pellix::test {

inline constexpr uint64_t k25 = 0x70019;
inline constexpr uint64_t k30 = 0x4001E;
inline constexpr uint64_t k2997 = 0x4501E;
inline constexpr uint64_t k2997DF = 0x4301E;
inline constexpr uint64_t k48 = 0x140030;
inline constexpr uint64_t k50 = 0x140032;
inline constexpr uint64_t k5994DF = 0x14303C;

struct TimecodeRate {
    const char* name;
    uint64_t code;    // non-drop form
    uint64_t whole;   // whole frames per second
    uint64_t dropped; // labels skipped per dropped minute in the drop-frame form
};

inline const std::vector<TimecodeRate>& timecodeRates()
{
    static const std::vector<TimecodeRate> rates{
            {"23.976", 0x45018, 24, 2}, {"24", 0x40018, 24, 2},  {"25", 0x70019, 25, 2},
            {"29.97", 0x4501E, 30, 2},  {"30", 0x4001E, 30, 2},  {"50", 0x140032, 50, 4},
            {"59.94", 0x14503C, 60, 4}, {"60", 0x14003C, 60, 4},
    };
    return rates;
}

// The same code counting drop frame: drop-frame bit on, NTSC non-drop bit off.
inline uint64_t dropFrameCode(uint64_t code)
{
    return (code | 0x2000) & ~uint64_t(0x4000);
}

} // namespace pellix::test
