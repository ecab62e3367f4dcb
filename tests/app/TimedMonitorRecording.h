// The private sink's monitor recorded on a thread of its own, every sample dated on the steady
// clock, so that a sound heard can be set beside what the screen showed at that moment.
#pragma once

#include "playback/audio/MonitorRecorder.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace pellix::test {

// Seconds on the steady clock.
double steadySeconds();

class TimedMonitorRecording {
public:
    // Starts recording at once.
    explicit TimedMonitorRecording(MonitorRecorder& recorder);
    ~TimedMonitorRecording();
    TimedMonitorRecording(const TimedMonitorRecording&) = delete;
    TimedMonitorRecording& operator=(const TimedMonitorRecording&) = delete;

    void stop();
    // What was recorded so far.
    std::vector<float> samples() const;
    // When each sound begins, on the steady clock: the first sample above `level` after at least
    // `silence` seconds below it (or from the start). A sound heard for less than `length`
    // seconds before such a silence (a pause cut it short) goes on after it: no new onset.
    std::vector<double> onsets(float level, double silence, double length) const;

private:
    // The steady-clock time of sample 0: the earliest any block's arrival allows, as a block only
    // ever arrives late, never early.
    double firstSampleTime() const;

    MonitorRecorder& recorder_;
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    std::vector<float> samples_;
    double firstSampleTime_ = 1e300;
    std::thread thread_;
};

} // namespace pellix::test
