// The host time as the sound device's clock keeps it, for the picture to show by: the sound
// plays on the time line its samples were written for, and a device whose sample clock runs a
// little fast or slow against the computer's is heard a little earlier or later on it as a
// clip plays on. Fed with how late the sound is heard (the lag), this time follows it slowly:
// its rate stays within kMaxSlew of host time's, so it never steps, and a late reading on a
// busy machine moves it little. The sound itself is never corrected.
#pragma once

#include "base/Mutex.h"

#include <cstdint>

namespace pellix {

class AVPSinkClockFollower {
public:
    // The most the rate may differ from host time's (800 ppm: more than a device drifts).
    static constexpr double kMaxSlew = 800e-6;
    // How fast a lag is taken up: about this long for most of it, without overshooting.
    static constexpr double kResponseNs = 5e9;

    // The sound's time line was placed anew at hostNs with the given lag: what is heard from
    // now on is measured against this (the time itself goes on without a step).
    void rebase(int64_t hostNs, double lagNs) EXCLUDES(mutex_);
    // A reading at hostNs: the sound is heard lagNs later than the time line it was written
    // for says (negative: earlier).
    void noteLag(int64_t hostNs, double lagNs) EXCLUDES(mutex_);

    // The device's time at the host time, and the host time of a device time.
    int64_t sinkTimeNs(int64_t hostNs) const EXCLUDES(mutex_);
    int64_t hostTimeNs(int64_t sinkNs) const EXCLUDES(mutex_);

private:
    // The time line carried on to hostNs at the current rate.
    void advanceLocked(int64_t hostNs) REQUIRES(mutex_);

    mutable Mutex mutex_;
    int64_t baseHostNs_ GUARDED_BY(mutex_) = 0;
    double baseSinkNs_ GUARDED_BY(mutex_) = 0.0; // the device's time at baseHostNs_
    double rate_ GUARDED_BY(mutex_) = 0.0;       // of the device's time against host time's, less 1
    double integral_ GUARDED_BY(mutex_) = 0.0;   // the drift learnt so far
    double offsetNs_ GUARDED_BY(mutex_) = 0.0;   // device time less host time where the lag is lagRefNs_
    double lagRefNs_ GUARDED_BY(mutex_) = 0.0;
};

} // namespace pellix
