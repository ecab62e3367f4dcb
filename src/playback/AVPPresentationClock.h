// The presentation clock of a player: presentation time runs with host time from the moment
// playback resumed, starting at the location playback resumed from. Kept in whole nanoseconds,
// so nothing accumulates however long a clip plays; audio and video use the same mapping. Given
// the sound's sink clock to follow, it runs on that instead: the picture keeps with the sound
// as it is heard, however the sound device's clock drifts against the host's.
#pragma once

#include "playback/audio/AVPSinkClockFollower.h"

#include <cstdint>
#include <memory>

namespace pellix {

class AVPPresentationClock {
public:
    // From the next resume on, runs on the given clock (none: host time itself).
    void follow(std::shared_ptr<const AVPSinkClockFollower> sinkClock) { sinkClock_ = std::move(sinkClock); }

    // Presentation time runs from offsetNs at host time hostNs.
    void resume(int64_t hostNs, int64_t offsetNs)
    {
        source_ = sinkClock_;
        resumeHostNs_ = hostNs;
        resumeSourceNs_ = sourceNs(hostNs);
        offsetNs_ = offsetNs;
    }
    // Presentation nanoseconds at the host time.
    int64_t presentationTimeNs(int64_t hostNs) const
    {
        return sourceNs(hostNs) - resumeSourceNs_ + offsetNs_;
    }
    int64_t resumeHostNs() const { return resumeHostNs_; }
    int64_t offsetNs() const { return offsetNs_; }

    // The host time when presentation time reaches the given nanoseconds.
    int64_t hostTimeForPresentationTimeNs(int64_t presentationNs) const
    {
        const int64_t sourceNs = presentationNs - offsetNs_ + resumeSourceNs_;
        return source_ ? source_->hostTimeNs(sourceNs) : sourceNs;
    }

private:
    int64_t sourceNs(int64_t hostNs) const { return source_ ? source_->sinkTimeNs(hostNs) : hostNs; }

    std::shared_ptr<const AVPSinkClockFollower> sinkClock_;
    std::shared_ptr<const AVPSinkClockFollower> source_; // the one of the current run
    int64_t resumeHostNs_ = 0;
    int64_t resumeSourceNs_ = 0;
    int64_t offsetNs_ = 0;
};

} // namespace pellix
