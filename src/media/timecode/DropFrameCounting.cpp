/*
 * Converts between consecutive frame numbers and timecode labels by adding or removing the labels
 * a drop-frame count skips, while split and join turn a label into clock fields and back.
 */
#include "media/timecode/DropFrameCounting.h"

#include <cstdint>

namespace pellix {

uint64_t DropFrameCounting::droppedLabelsPerMinute(uint64_t wholeRate)
{
    // Rounds the rate to the nearest multiple of 30: 24 gives 2, 50 gives 4.
    return wholeRate < 15 ? 0 : 2 * ((wholeRate + 15) / 30);
}

uint64_t DropFrameCounting::labelForFrame(uint64_t frame, uint64_t wholeRate, bool dropFrame)
{
    const uint64_t dropped = dropFrame ? droppedLabelsPerMinute(wholeRate) : 0;
    if (dropped == 0)
        return frame;
    const uint64_t perMinute = 60 * wholeRate - dropped;
    const uint64_t perTenMinutes = 600 * wholeRate - 9 * dropped;
    const uint64_t tens = frame / perTenMinutes;
    const uint64_t rest = frame % perTenMinutes;
    uint64_t skipped = 9 * dropped * tens;
    // The first minute of each ten skips nothing and is longer by `dropped`, hence the shift: at
    // 30, frame 1799 adds 0, frame 1800 adds 2 and becomes label 1802. The check keeps the
    // subtraction from wrapping.
    if (rest >= dropped)
        skipped += dropped * ((rest - dropped) / perMinute);
    return skipped > UINT64_MAX - frame ? UINT64_MAX : frame + skipped;
}

uint64_t DropFrameCounting::frameForLabel(uint64_t label, uint64_t wholeRate, bool dropFrame)
{
    const uint64_t dropped = dropFrame ? droppedLabelsPerMinute(wholeRate) : 0;
    if (dropped == 0)
        return label;
    const uint64_t minutes = label / (60 * wholeRate);
    const uint64_t inMinute = label % (60 * wholeRate);
    uint64_t frame = label - dropped * (minutes - minutes / 10);
    // At 30, labels 1800 and 1801 are skipped; both give frame 1799.
    if (minutes % 10 != 0 && inMinute < dropped)
        frame += dropped - 1 - inMinute;
    return frame;
}

TimecodeFields DropFrameCounting::split(uint64_t label, uint64_t wholeRate)
{
    const uint64_t second = label / wholeRate;
    return {second / 3600, (second / 60) % 60, second % 60, label % wholeRate};
}

uint64_t DropFrameCounting::join(const TimecodeFields& f, uint64_t wholeRate)
{
    return wholeRate * (3600 * f.hours + 60 * f.minutes + f.seconds) + f.frames;
}

} // namespace pellix
