// The time line an audio channel player plays on: media seconds tied to host time
// (base/HostClock). While running, media time advances with host time from an anchor; while
// stopped it stands still. Every move of the anchor by a start or a seek gets a new generation,
// so the render thread knows to place itself anew; a start at the armed time does not (readings
// showed its run since the arming).
#pragma once

#include <cstdint>
#include <mutex>

namespace pellix {

class AVPAudioPlaybackClock {
public:
    struct Reading {
        bool running = false;
        int64_t anchorHostNs = 0;
        double anchorSeconds = 0.0;
        uint64_t generation = 0;
        int64_t armedHostNs = 0; // a start at this host time is on its way; 0: none

        // Media seconds at the host time; before the anchor, the anchor's own seconds.
        double secondsAt(int64_t hostNs) const;
        // Stopped with a start on its way: the run that start will begin (same generation, so
        // that the start itself goes on from what was rendered for it). Otherwise itself.
        Reading armedRun() const;
    };

    // Runs from hostNs on, from the seconds it stands at; a running clock restarts its current
    // run at hostNs (so that a start at a chosen time wins over one just made at "now"). A
    // running clock is left alone by startIfStopped, and so is one already running from hostNs
    // by start (no new generation).
    void start(int64_t hostNs);
    void startIfStopped(int64_t hostNs);
    // A start at hostNs is on its way (players about to start together there): until a start or
    // a stop, a startIfStopped made before hostNs starts the run at hostNs rather than at its own
    // time, so that nothing is rendered from a run that the start would then move.
    void armStart(int64_t hostNs);
    // Stands still at the seconds reached at hostNs.
    void stop(int64_t hostNs);
    // Stopped, stands at the seconds it would have reached at hostNs, for a host time at most
    // kRunOnLimitNs from its stop; otherwise left alone. Where the sound heard ends: usually a
    // little after the stop, but before it when the stop itself came late (a busy machine).
    // A new generation when it moves: the renders place themselves there, however close.
    void runOnTo(int64_t hostNs);
    static constexpr int64_t kRunOnLimitNs = 1'000'000'000;
    // Stands at the seconds from hostNs on, running or not as it was.
    void moveTo(double seconds, int64_t hostNs);
    Reading read() const;

private:
    void startLocked(int64_t hostNs);

    mutable std::mutex mutex_;
    Reading state_;
    double runStartSeconds_ = 0.0; // where the current run began
    int64_t armedHostNs_ = 0;      // 0: none
};

} // namespace pellix
