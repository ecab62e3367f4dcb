// The exact time line of a clip at N/D frames per second: frame i is presented from i·D/N
// seconds until (i+1)·D/N. Computed in integers (128-bit products), so 29.97 material
// (30000/1001) does not drift however long it plays. Seeks, steps, buffering and end detection
// all map through here.
#pragma once

#include "media/time/AVMFramesPerSeconds.h"

#include <cstdint>

namespace pellix {

class AVPTimeLine {
public:
    AVPTimeLine() = default;
    // N frames per D seconds; a zero N or D makes an invalid time line.
    AVPTimeLine(uint64_t frames, uint64_t seconds);
    // frames ÷ nominalSeconds of the rate ({30000, 1000, 1001} is 30000/1001).
    static AVPTimeLine forFramesPerSeconds(AVMFramesPerSeconds fps);

    bool isValid() const { return frames_ != 0 && seconds_ != 0; }
    uint64_t frames() const { return frames_; }
    uint64_t seconds() const { return seconds_; }

    // The first nanosecond at which frame i is presented: ceil(i·D·10⁹ / N).
    int64_t startNsOfFrame(uint64_t index) const;
    // The frame presented at the nanosecond: floor(t·N / (D·10⁹)); 0 before 0.
    uint64_t frameAtNs(int64_t ns) const;
    // i·D/N in seconds.
    double secondsOfFrame(uint64_t index) const;
    // The frame presented at the time in seconds; a time within a microsecond below a frame's
    // start counts as that frame (times that went through a double). 0 for negative or NaN.
    uint64_t frameAtSeconds(double seconds) const;
    // The nanosecond a location in seconds stands for: the exact start of frame i when the location
    // is secondsOfFrame(i), else the location rounded to nanoseconds.
    int64_t nanosecondsForLocation(double seconds) const;
    // Seconds to nanoseconds, rounded; negative and NaN give 0.
    static int64_t nanosecondsForSeconds(double seconds);
    // One frame's duration, D/N seconds.
    double frameDuration() const;

private:
    uint64_t frames_ = 0;
    uint64_t seconds_ = 0;
};

} // namespace pellix
