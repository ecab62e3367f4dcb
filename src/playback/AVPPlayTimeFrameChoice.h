// The frame player's play-time frame choice: the clock a playing refresh reads, what came in since
// play started and what the clock reached, and the AVPFrameChoice a refresh asks for its frame.
// Its own lock; the player's lock, when held, is taken before it.
#pragma once

#include "base/Mutex.h"
#include "base/ThreadSafety.h"
#include "playback/AVPFrameChoice.h"
#include "playback/AVPPresentationClock.h"
#include "playback/AVPTimeLine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pellix {

class AVPPlayTimeFrameChoice {
public:
    // The decoded frames a refresh chooses from: their numbers in channel order, and the frame on
    // screen (its number, and its place among them while it is buffered).
    struct Decoded {
        std::vector<uint64_t> numbers;
        std::optional<uint64_t> shown;
        std::optional<size_t> shownIndex;
    };

    // Play is to start presenting at this host time (0: at the first refresh after playing).
    void startAtHostTime(int64_t hostTimeNs) EXCLUDES(mutex_);
    // A paused refresh: the next start is at its first refresh, and the host time of the pause
    // is noted when play has just paused.
    void paused(int64_t nowNs, bool justPaused) EXCLUDES(mutex_);
    // Play starts at a refresh: the clock resumes from `location` (at the host time play was
    // given, else now); nothing has come in since, the frame on screen (`shown`) is the newest,
    // the clock has reached nothing yet, and in its first second late frames follow one another.
    void playStarts(int64_t nowNs, const AVPTimeLine& line, double location, uint64_t shown) EXCLUDES(mutex_);
    // Notes the newest of the decoded frames and the presentation time of the refresh.
    void followArrivals(const std::vector<uint64_t>& numbers, int64_t nowNs) EXCLUDES(mutex_);
    // The refresh's frame choice: the clock at the host time against the decoded frames.
    AVPFrameChoice frameChoice(int64_t nowNs, const AVPTimeLine& line, double duration, Decoded decoded,
                               bool readerAtEndOfMedia) const EXCLUDES(mutex_);
    // The clock reached frame k.
    void reached(uint64_t k) EXCLUDES(mutex_);
    // A frame was put on screen while playing, the clock having passed over `passedOver` others.
    void shownPlaying(uint64_t passedOver) EXCLUDES(mutex_);

    // The newest frame the clock reached since play last started: frames between the one on
    // screen and it may have been dropped for coming too late, not missing from the stream.
    uint64_t clockReached() const EXCLUDES(mutex_);
    void forgetClockReached() EXCLUDES(mutex_);

    int64_t presentationTimeNs(int64_t hostTimeNs) const EXCLUDES(mutex_);
    // Where the clock started: the presentation time resumed from.
    int64_t clockOffsetNs() const EXCLUDES(mutex_);
    void followSinkClock(std::shared_ptr<const AVPSinkClockFollower> sinkClock) EXCLUDES(mutex_);

    uint64_t framesShownPlaying() const EXCLUDES(mutex_);
    uint64_t framesSkippedPlaying() const EXCLUDES(mutex_);
    double clockTimeAtUnpause() const EXCLUDES(mutex_);
    double clockTimeAtLastPause() const EXCLUDES(mutex_);
    double renderOffset() const EXCLUDES(mutex_);

private:
    // One field, read under the lock.
    template <typename T>
    T read(T AVPPlayTimeFrameChoice::*field) const EXCLUDES(mutex_)
    {
        MutexLock lock(mutex_);
        return this->*field;
    }

    mutable Mutex mutex_;
    AVPPresentationClock clock_ GUARDED_BY(mutex_);
    double clockTimeAtUnpause_ GUARDED_BY(mutex_) = 0.0;
    // The host time the next run is to start presenting at; 0: the first refresh after playing.
    int64_t startHostNs_ GUARDED_BY(mutex_) = 0;
    double clockTimeAtLastPause_ GUARDED_BY(mutex_) = 0.0;
    double renderOffset_ GUARDED_BY(mutex_) = 0.0;
    // The clock's last frame of the first second after the last start (none before one): until
    // the clock passes it, late frames follow one another while the clock's own is not decoded.
    std::optional<uint64_t> inTurnThrough_ GUARDED_BY(mutex_);
    // While playing: frames put on screen, and frames the clock passed over without showing.
    uint64_t framesShownPlaying_ GUARDED_BY(mutex_) = 0;
    uint64_t framesSkippedPlaying_ GUARDED_BY(mutex_) = 0;
    // While playing: the newest frame number decoded since play started (shown or come too late),
    // and the presentation time it came in at.
    uint64_t newestDecoded_ GUARDED_BY(mutex_) = 0;
    int64_t newestDecodedAtNs_ GUARDED_BY(mutex_) = 0;
    uint64_t clockReached_ GUARDED_BY(mutex_) = 0;
};

} // namespace pellix
