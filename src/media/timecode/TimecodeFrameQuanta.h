// Frame numbers <-> SMPTE times at a frame quanta (whole frames per second), with the option
// bits of timecode formats: drop frame, hours wrap at 24, negative times allowed.
#pragma once

#include "media/timecode/CVSMPTETime.h"
#include "media/timecode/DropFrameCounting.h"

#include <cstdint>

namespace pellix {

// The four fields as a time (each limited to the 16-bit maximum), every other field 0.
CVSMPTETime smpteTimeFromFields(const TimecodeFields& fields);

// The signed frame number of a time; negative when minutes carries the sign bit.
int64_t frameNumberForTimecodeUsingFrameQuanta(const CVSMPTETime& timecode, int32_t frameQuanta,
                                               uint32_t options);

// The time of a signed frame number; only the low 16 bits of the quanta count. With the 24-hour
// option and negative times not allowed, a negative frame wraps back from 24:00:00:00.
CVSMPTETime timecodeForFrameNumberUsingFrameQuanta(int64_t frameNumber, int32_t frameQuanta,
                                                   uint32_t options);

// The time of an unsigned frame number; flags 1 with drop frame, else 0.
CVSMPTETime smpteTimecodeStructureFromFrameNumber(uint64_t frameNumber, uint32_t frameQuanta, bool dropFrame);

} // namespace pellix
