// The frame player's play-time frame choice: its clock and what a playing refresh follows.
#include "playback/AVPPlayTimeFrameChoice.h"

#include <algorithm>
#include <utility>

namespace pellix {

void AVPPlayTimeFrameChoice::startAtHostTime(int64_t hostTimeNs)
{
    MutexLock lock(mutex_);
    startHostNs_ = hostTimeNs;
}

void AVPPlayTimeFrameChoice::paused(int64_t nowNs, bool justPaused)
{
    MutexLock lock(mutex_);
    if (justPaused) {
        clockTimeAtLastPause_ = double(nowNs) / 1e9;
    }
    // A start time given but not yet used is dropped, so it cannot leak into a later run.
    startHostNs_ = 0;
}

void AVPPlayTimeFrameChoice::playStarts(int64_t nowNs, const AVPTimeLine& line, double location,
                                        uint64_t shown)
{
    MutexLock lock(mutex_);
    // From the host time playback was given, else from this refresh.
    const int64_t startNs = startHostNs_ > 0 ? std::exchange(startHostNs_, 0) : nowNs;
    // A start time is used up by the run it begins, so the next start falls back to its own
    // refresh unless a new one is given.
    clockTimeAtUnpause_ = double(startNs) / 1e9;
    renderOffset_ = location;
    clock_.resume(startNs, line.nanosecondsForLocation(location));
    // With 25 frames a second counted from 0 s, a start at 4 s gives 100 + 25 = 125.
    inTurnThrough_ = line.frameAtSeconds(location) + line.frameAtNs(1'000'000'000);
    clockReached_ = 0;
    newestDecoded_ = shown;
    // Counted from the clock's start, so a run in which nothing has come in yet still has an
    // arrival time to measure from.
    newestDecodedAtNs_ = clock_.offsetNs();
}

// The numbers are the whole buffer at each refresh, not just new arrivals, so only those above the
// newest count. With 10 as the newest, 9, 11 and 12 leave 12, stamped with this refresh's time; if
// none is higher, the old stamp stays and shows how long ago the last one came.
void AVPPlayTimeFrameChoice::followArrivals(const std::vector<uint64_t>& numbers, int64_t nowNs)
{
    MutexLock lock(mutex_);
    for (const uint64_t number : numbers) {
        if (number > newestDecoded_) {
            newestDecoded_ = number;
            newestDecodedAtNs_ = clock_.presentationTimeNs(nowNs);
        }
    }
}

// Copies everything under one lock, so the clock, its start and the arrival time belong to the
// same moment. The result is a value the caller can evaluate without this lock.
AVPFrameChoice AVPPlayTimeFrameChoice::frameChoice(int64_t nowNs, const AVPTimeLine& line, double duration,
                                                   Decoded decoded, bool readerAtEndOfMedia) const
{
    MutexLock lock(mutex_);
    AVPFrameChoice choice;
    choice.timeLine = line;
    choice.clockNs = clock_.presentationTimeNs(nowNs);
    choice.clockStartNs = clock_.offsetNs();
    choice.duration = duration;
    choice.newestDecodedAtNs = newestDecodedAtNs_;
    choice.buffered = std::move(decoded.numbers);
    choice.shown = decoded.shown;
    choice.shownIndex = decoded.shownIndex;
    choice.readerAtEndOfMedia = readerAtEndOfMedia;
    choice.inTurnThrough = inTurnThrough_;
    return choice;
}

void AVPPlayTimeFrameChoice::reached(uint64_t k)
{
    MutexLock lock(mutex_);
    // Goes forward only within a run; just a new start or forgetClockReached sets it back to 0.
    clockReached_ = std::max(clockReached_, k);
}

void AVPPlayTimeFrameChoice::shownPlaying(uint64_t passedOver)
{
    MutexLock lock(mutex_);
    // Both totals run on across pauses, as playStarts does not reset them.
    ++framesShownPlaying_;
    framesSkippedPlaying_ += passedOver;
}

uint64_t AVPPlayTimeFrameChoice::clockReached() const
{
    return read(&AVPPlayTimeFrameChoice::clockReached_);
}

// With 0 here, the step forward no longer takes a missing next frame for one that play dropped, so
// a second step can pass a real gap instead of seeking again.
void AVPPlayTimeFrameChoice::forgetClockReached()
{
    MutexLock lock(mutex_);
    clockReached_ = 0;
}

int64_t AVPPlayTimeFrameChoice::presentationTimeNs(int64_t hostTimeNs) const
{
    MutexLock lock(mutex_);
    return clock_.presentationTimeNs(hostTimeNs);
}

int64_t AVPPlayTimeFrameChoice::clockOffsetNs() const
{
    MutexLock lock(mutex_);
    return clock_.offsetNs();
}

void AVPPlayTimeFrameChoice::followSinkClock(std::shared_ptr<const AVPSinkClockFollower> sinkClock)
{
    MutexLock lock(mutex_);
    clock_.follow(std::move(sinkClock));
}

uint64_t AVPPlayTimeFrameChoice::framesShownPlaying() const
{
    return read(&AVPPlayTimeFrameChoice::framesShownPlaying_);
}

uint64_t AVPPlayTimeFrameChoice::framesSkippedPlaying() const
{
    return read(&AVPPlayTimeFrameChoice::framesSkippedPlaying_);
}

double AVPPlayTimeFrameChoice::clockTimeAtUnpause() const
{
    return read(&AVPPlayTimeFrameChoice::clockTimeAtUnpause_);
}

double AVPPlayTimeFrameChoice::clockTimeAtLastPause() const
{
    return read(&AVPPlayTimeFrameChoice::clockTimeAtLastPause_);
}

double AVPPlayTimeFrameChoice::renderOffset() const
{
    return read(&AVPPlayTimeFrameChoice::renderOffset_);
}

} // namespace pellix
