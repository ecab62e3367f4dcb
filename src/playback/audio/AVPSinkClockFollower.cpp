#include "playback/audio/AVPSinkClockFollower.h"

#include <algorithm>
#include <cmath>

namespace pellix {

void AVPSinkClockFollower::advanceLocked(int64_t hostNs)
{
    if (hostNs <= baseHostNs_) {
        return;
    }
    baseSinkNs_ += double(hostNs - baseHostNs_) * (1.0 + rate_);
    baseHostNs_ = hostNs;
}

void AVPSinkClockFollower::rebase(int64_t hostNs, double lagNs)
{
    MutexLock lock(mutex_);
    advanceLocked(hostNs);
    offsetNs_ = baseSinkNs_ - double(baseHostNs_);
    lagRefNs_ = lagNs;
}

void AVPSinkClockFollower::noteLag(int64_t hostNs, double lagNs)
{
    MutexLock lock(mutex_);
    const int64_t lastNs = baseHostNs_;
    if (hostNs <= lastNs) {
        return; // out of order
    }
    advanceLocked(hostNs);
    // Where the device's time should be: behind host time by how much later the sound is heard
    // than when this time line began.
    const double errorNs = double(hostNs) + offsetNs_ - (lagNs - lagRefNs_) - baseSinkNs_;
    // A critically damped follower: the integral learns the drift, the error itself pulls the
    // remaining distance in; both within the slew.
    const double dt = std::min(double(hostNs - lastNs), kResponseNs);
    integral_ = std::clamp(integral_ + errorNs * dt / (kResponseNs * kResponseNs), -kMaxSlew, kMaxSlew);
    rate_ = std::clamp(integral_ + 2.0 * errorNs / kResponseNs, -kMaxSlew, kMaxSlew);
}

int64_t AVPSinkClockFollower::sinkTimeNs(int64_t hostNs) const
{
    MutexLock lock(mutex_);
    return int64_t(std::llround(baseSinkNs_ + double(hostNs - baseHostNs_) * (1.0 + rate_)));
}

int64_t AVPSinkClockFollower::hostTimeNs(int64_t sinkNs) const
{
    MutexLock lock(mutex_);
    return baseHostNs_ + int64_t(std::llround((double(sinkNs) - baseSinkNs_) / (1.0 + rate_)));
}

} // namespace pellix
