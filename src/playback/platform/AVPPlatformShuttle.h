// Moves a picture through a clip at a speed other than normal, forwards or backwards, by exact
// seeks: on every tick it asks for the location the rate has reached since it started, once the
// seek before has landed, so a slow decoder shows fewer frames but never falls behind the clock.
// At either end of the clip it asks for that end and reports that it has stopped.
#pragma once

#include "playback/platform/AVPPeriodicTimeObserver.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace pellix {

class AVPPlatformShuttle {
public:
    using HostClock = std::function<int64_t()>;
    // Seeks to the seconds; calls landed once when the seek has been carried out or given up.
    using Seek = std::function<void(double seconds, std::function<void()> landed)>;

    struct Course {
        float rate = 0.0f;
        double fromSeconds = 0.0;
        double durationSeconds = 0.0;
    };

    // Starts at once. reachedEnd is called once, on the ticking thread, after the seek to the
    // end reached has been asked for; it may destroy the shuttle.
    AVPPlatformShuttle(Course course, HostClock clock, Seek seek, std::function<void()> reachedEnd);
    // No seek is asked for after this returns.
    ~AVPPlatformShuttle();
    AVPPlatformShuttle(const AVPPlatformShuttle&) = delete;
    AVPPlatformShuttle& operator=(const AVPPlatformShuttle&) = delete;

    float rate() const;
    // The location last asked for (where the picture is headed); the start before the first.
    double location() const;
    // The location the rate has reached at the host time, within the clip.
    double locationAtHostTime(int64_t hostTimeNs) const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<AVPPeriodicTimeObserver> ticker_;
};

} // namespace pellix
