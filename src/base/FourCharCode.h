// Four-character codes ('lpcm', '2vuy') as 32-bit words: the first character in the top byte.
#pragma once

#include <cstdint>

namespace pellix {

constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

} // namespace pellix
