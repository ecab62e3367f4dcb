#include "playback/audio/AVPAudioPlaybackClock.h"

#include <cstdlib>

#include <algorithm>

namespace pellix {

double AVPAudioPlaybackClock::Reading::secondsAt(int64_t hostNs) const
{
    if (!running || hostNs <= anchorHostNs) {
        return anchorSeconds;
    }
    return anchorSeconds + double(hostNs - anchorHostNs) / 1e9;
}

AVPAudioPlaybackClock::Reading AVPAudioPlaybackClock::Reading::armedRun() const
{
    Reading run = *this;
    if (!running && armedHostNs > 0) {
        run.running = true;
        run.anchorHostNs = armedHostNs;
    }
    return run;
}

void AVPAudioPlaybackClock::start(int64_t hostNs)
{
    std::lock_guard lock(mutex_);
    if (!(state_.running && state_.anchorHostNs == hostNs && state_.anchorSeconds == runStartSeconds_)) {
        startLocked(hostNs); // unless it already runs from there
    }
    armedHostNs_ = 0;
}

void AVPAudioPlaybackClock::startIfStopped(int64_t hostNs)
{
    std::lock_guard lock(mutex_);
    if (!state_.running) {
        startLocked(std::max(hostNs, armedHostNs_));
    }
}

void AVPAudioPlaybackClock::armStart(int64_t hostNs)
{
    std::lock_guard lock(mutex_);
    armedHostNs_ = hostNs;
}

void AVPAudioPlaybackClock::startLocked(int64_t hostNs)
{
    // Stopped and started at the armed time, the run is the one readings have shown since the
    // arming (see Reading::armedRun): what was rendered for it goes on without a new placing.
    const bool armedRun = !state_.running && armedHostNs_ > 0 && hostNs == armedHostNs_;
    if (!state_.running) {
        runStartSeconds_ = state_.secondsAt(hostNs);
    }
    state_.anchorSeconds = runStartSeconds_;
    state_.anchorHostNs = hostNs;
    state_.running = true;
    if (!armedRun) {
        ++state_.generation;
    }
}

void AVPAudioPlaybackClock::stop(int64_t hostNs)
{
    std::lock_guard lock(mutex_);
    armedHostNs_ = 0;
    if (!state_.running) {
        return; // stands where it stopped, to which a run-on counts
    }
    state_.anchorSeconds = state_.secondsAt(hostNs);
    state_.anchorHostNs = hostNs;
    state_.running = false;
}

void AVPAudioPlaybackClock::runOnTo(int64_t hostNs)
{
    std::lock_guard lock(mutex_);
    const int64_t ranNs = hostNs - state_.anchorHostNs;
    if (state_.running || ranNs == 0 || std::abs(ranNs) > kRunOnLimitNs) {
        return;
    }
    state_.anchorSeconds += double(ranNs) / 1e9;
    state_.anchorHostNs = hostNs;
    // The renders went on past where the sound heard ends (or stopped short of it): play goes
    // on from there exactly, however little lies between.
    ++state_.generation;
}

void AVPAudioPlaybackClock::moveTo(double seconds, int64_t hostNs)
{
    std::lock_guard lock(mutex_);
    state_.anchorSeconds = seconds;
    state_.anchorHostNs = hostNs;
    runStartSeconds_ = seconds;
    ++state_.generation;
}

AVPAudioPlaybackClock::Reading AVPAudioPlaybackClock::read() const
{
    std::lock_guard lock(mutex_);
    Reading reading = state_;
    reading.armedHostNs = armedHostNs_;
    return reading;
}

} // namespace pellix
