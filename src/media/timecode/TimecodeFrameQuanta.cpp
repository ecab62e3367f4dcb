/*
 * Takes a frame number to a label, the label to fields and the fields to 16-bit members, or the
 * same way back. DropFrameCounting works on unsigned values, so a sign is taken off first and put
 * back last, in minutes as a bit. A quanta that cannot count is logged and answered with 0 or an
 * empty time before anything divides by it.
 */
#include "media/timecode/TimecodeFrameQuanta.h"

#include "base/Log.h"
#include "media/timecode/DropFrameCounting.h"

#include <algorithm>
#include <limits>

namespace pellix {
namespace {

int16_t field16(uint64_t value)
{
    // Without the limit, 40000 hours would turn negative in the cast.
    return int16_t(std::min<uint64_t>(value, std::numeric_limits<int16_t>::max()));
}

CVSMPTETime timeOfFrame(uint64_t frame, uint64_t quanta, bool dropFrame)
{
    return smpteTimeFromFields(
            DropFrameCounting::split(DropFrameCounting::labelForFrame(frame, quanta, dropFrame), quanta));
}

// Frames in 24 hours of labels.
uint64_t framesPerDay(uint64_t quanta, bool dropFrame)
{
    // 24:00:00:00 lies on a multiple of ten minutes, so it is a real label; at 30 drop-frame it
    // gives 2592000 - 2592 = 2589408.
    return DropFrameCounting::frameForLabel(24 * 3600 * quanta, quanta, dropFrame);
}

uint64_t nonNegative(int16_t field)
{
    return field < 0 ? 0 : uint64_t(field);
}

} // namespace

CVSMPTETime smpteTimeFromFields(const TimecodeFields& fields)
{
    CVSMPTETime time;
    time.hours = field16(fields.hours);
    time.minutes = field16(fields.minutes);
    time.seconds = field16(fields.seconds);
    time.frames = field16(fields.frames);
    return time;
}

int64_t frameNumberForTimecodeUsingFrameQuanta(const CVSMPTETime& timecode, int32_t frameQuanta,
                                               uint32_t options)
{
    if (frameQuanta <= 0) {
        logf("Timecode: frame quanta {} cannot count frames", frameQuanta);
        return 0;
    }
    const uint64_t q = uint64_t(frameQuanta);
    const bool negative = (timecode.minutes & kCVSMPTETimeNegativeMinuteBit) != 0;
    // The mask removes the sign bit from the minutes value: 0x81 is minute 1 of a negative time,
    // frame -1800 at 30 non-drop.
    const TimecodeFields fields{nonNegative(timecode.hours), nonNegative(timecode.minutes) & 0x7F,
                                nonNegative(timecode.seconds), nonNegative(timecode.frames)};
    const uint64_t frame = DropFrameCounting::frameForLabel(DropFrameCounting::join(fields, q), q,
                                                            (options & kCMTimeCodeFlag_DropFrame) != 0);
    return negative ? -int64_t(frame) : int64_t(frame);
}

CVSMPTETime timecodeForFrameNumberUsingFrameQuanta(int64_t frameNumber, int32_t frameQuanta, uint32_t options)
{
    const int16_t q16 = int16_t(uint16_t(uint32_t(frameQuanta) & 0xFFFF));
    if (q16 <= 0) {
        logf("Timecode: frame quanta {} cannot count frames", frameQuanta);
        return {};
    }
    const uint64_t q = uint64_t(q16);
    const bool dropFrame = (options & kCMTimeCodeFlag_DropFrame) != 0;
    bool negative = frameNumber < 0;
    // Adding 1 before negating keeps the lowest int64_t value from overflowing.
    uint64_t frame = negative ? uint64_t(-(frameNumber + 1)) + 1 : uint64_t(frameNumber);
    if (options & kCMTimeCodeFlag_24HourMax) {
        const uint64_t day = framesPerDay(q, dropFrame);
        frame %= day;
        if (negative && !(options & kCMTimeCodeFlag_NegTimesOK)) {
            // At 30 non-drop, frame -1 becomes 2591999, or 23:59:59:29. The second modulo keeps
            // whole days at 0 instead of 24:00:00:00.
            frame = (day - frame) % day;
            negative = false;
        }
    }
    CVSMPTETime time = timeOfFrame(frame, q, dropFrame);
    if (negative)
        time.minutes = int16_t(time.minutes | kCVSMPTETimeNegativeMinuteBit);
    time.type = 0;
    time.flags = kCVSMPTETimeValid;
    return time;
}

CVSMPTETime smpteTimecodeStructureFromFrameNumber(uint64_t frameNumber, uint32_t frameQuanta, bool dropFrame)
{
    if (frameQuanta == 0) {
        logLine("Timecode: frame quanta 0 cannot count frames");
        return {};
    }
    // Hours do not wrap at 24 here, and the quanta is used in full, not cut to 16 bits.
    CVSMPTETime time = timeOfFrame(frameNumber, frameQuanta, dropFrame);
    time.flags = dropFrame ? kCVSMPTETimeValid : 0;
    return time;
}

} // namespace pellix
