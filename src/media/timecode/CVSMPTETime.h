// An SMPTE time as timecode tracks deliver it: hours, minutes, seconds and frames as 16-bit
// fields, with a sign bit (0x80) in minutes for negative times.
#pragma once

#include <cstdint>

namespace pellix {

struct CVSMPTETime {
    int16_t subframes = 0;
    int16_t subframeDivisor = 0;
    uint32_t counter = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
    int16_t frames = 0;
};

constexpr uint32_t kCVSMPTETimeValid = 1;
constexpr int16_t kCVSMPTETimeNegativeMinuteBit = 0x80;

// Option bits of timecode formats.
constexpr uint32_t kCMTimeCodeFlag_DropFrame = 1;
constexpr uint32_t kCMTimeCodeFlag_24HourMax = 2;
constexpr uint32_t kCMTimeCodeFlag_NegTimesOK = 4;

} // namespace pellix
