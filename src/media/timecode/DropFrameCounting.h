// Label arithmetic shared by every timecode conversion: frame numbers versus timecode labels
// at a whole rate, with the labels a drop-frame count skips at the start of each minute that
// is not a multiple of ten (2 at 30 frames per second, 4 at 60).
#pragma once

#include <cstdint>

namespace pellix {

struct TimecodeFields {
    uint64_t hours = 0;
    uint64_t minutes = 0;
    uint64_t seconds = 0;
    uint64_t frames = 0;
};

class DropFrameCounting {
public:
    // Labels skipped per dropped minute at a whole rate: 2 per started 30 frames, none below 15.
    static uint64_t droppedLabelsPerMinute(uint64_t wholeRate);

    // The label index (frames counted as if none were dropped) of frame `frame`.
    static uint64_t labelForFrame(uint64_t frame, uint64_t wholeRate, bool dropFrame);
    // The frame of a label index; a dropped label gives the frame just before the minute's
    // first real label.
    static uint64_t frameForLabel(uint64_t label, uint64_t wholeRate, bool dropFrame);

    // Label index <-> fields at a whole rate (hours unbounded); wholeRate must not be 0.
    static TimecodeFields split(uint64_t label, uint64_t wholeRate);
    static uint64_t join(const TimecodeFields& fields, uint64_t wholeRate);
};

} // namespace pellix
