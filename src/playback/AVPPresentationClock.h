// The presentation clock of a player: presentation time runs with host time from the moment
// playback resumed, starting at the location playback resumed from. Kept in whole nanoseconds,
// so nothing accumulates however long a clip plays; audio and video use the same mapping.
#pragma once

#include <cstdint>

namespace pellix {

class AVPPresentationClock {
public:
    // Presentation time runs from offsetNs at host time hostNs.
    void resume(int64_t hostNs, int64_t offsetNs)
    {
        resumeHostNs_ = hostNs;
        offsetNs_ = offsetNs;
    }
    // Presentation nanoseconds at the host time.
    int64_t presentationTimeNs(int64_t hostNs) const { return hostNs - resumeHostNs_ + offsetNs_; }
    int64_t resumeHostNs() const { return resumeHostNs_; }
    int64_t offsetNs() const { return offsetNs_; }

    // The host time when presentation time reaches the given nanoseconds.
    int64_t hostTimeForPresentationTimeNs(int64_t presentationNs) const
    {
        return presentationNs - offsetNs_ + resumeHostNs_;
    }

private:
    int64_t resumeHostNs_ = 0;
    int64_t offsetNs_ = 0;
};

} // namespace pellix
