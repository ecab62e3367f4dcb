/*
 * Keeps a piecewise mapping from sample index to host time, and the one sample at which a pause
 * silences the members. Members report timing readings and write positions; the median of the
 * readings either opens a new segment at the first unwritten sample or goes to the sink clock as
 * lag. Readings count only once markStarted has been called. Mapping, readings and pause choice
 * are guarded by mutex_, the leader stream by the loop lock.
 */
#include "playback/audio/PulseStreamGroup.h"

#include "playback/audio/MedianOfReadings.h"

#include <pulse/stream.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pellix {

PulseStreamGroup::~PulseStreamGroup()
{
    if (leader_ && connection_ && connection_->mainloop()) {
        std::lock_guard lock(*connection_->mainloop());
        pa_stream_unref(leader_);
    }
}

pa_stream* PulseStreamGroup::syncStream() const
{
    if (started() || !leader_ || pa_stream_get_state(leader_) != PA_STREAM_READY) {
        return nullptr;
    }
    return leader_;
}

void PulseStreamGroup::join(pa_stream* stream, const std::shared_ptr<PulseConnection>& connection)
{
    if (!leader_ && stream) {
        // The reference keeps the stream object valid after its member has gone, so syncStream can
        // still ask for its state; the connection is kept because the destructor needs its loop to
        // drop that reference.
        leader_ = pa_stream_ref(stream);
        connection_ = connection;
    }
}

void PulseStreamGroup::markStarted()
{
    std::lock_guard lock(mutex_);
    started_ = true;
    if (!running_) {
        // Corked, the members did not keep time: the readings from now on set the mapping anew.
        readingCount_ = 0;
        running_ = true;
    }
}

void PulseStreamGroup::markStopped()
{
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool PulseStreamGroup::started() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

void PulseStreamGroup::noteOrigin(uint64_t written, double originNs, int64_t readingNs)
{
    std::lock_guard lock(mutex_);
    maxWritten_ = std::max(maxWritten_, written);
    if (!started_) {
        return; // corked streams do not keep time
    }
    const bool fresh = readingCount_ == 0;
    // A ring: with nine places, the tenth reading (index 9) replaces the first.
    readings_[readingCount_ % readings_.size()] = originNs;
    ++readingCount_;
    if (running_ && readingCount_ == kReadings) {
        settledChange_.notify_all();
    }
    const double median = medianOfReadings(readings_, readingCount_);
    // The first reading after a start skips this test and always sets the mapping. Later, a median
    // 0.6 ms off is passed on as lag, while one 1.4 ms off moves the mapping, unless sound is
    // already written.
    if (!fresh && !segments_.empty() &&
        (soundWrittenLocked() || std::abs(median - segments_.back().originNs) <= kRemapThresholdNs)) {
        sinkClock_->noteLag(readingNs, median - segments_.back().originNs);
        return;
    }
    // The new segment takes up the whole difference, so the lag starts again from zero.
    sinkClock_->rebase(readingNs, 0.0);
    // From a sample no member has written yet, so that every member changes at the same one.
    segments_.push_back({segments_.empty() ? 0 : maxWritten_, median});
    if (segments_.size() > kSegmentsKept) {
        segments_.erase(segments_.begin());
    }
}

void PulseStreamGroup::noteWritten(uint64_t end)
{
    std::lock_guard lock(mutex_);
    maxWritten_ = std::max(maxWritten_, end);
}

bool PulseStreamGroup::waitUntilSettled(int64_t timeoutNs) const
{
    std::unique_lock lock(mutex_);
    return settledChange_.wait_for(lock, std::chrono::nanoseconds(timeoutNs),
                                   [this] { return running_ && readingCount_ >= kReadings; });
}

int64_t PulseStreamGroup::hostTimeOfFirstUnwrittenSample() const
{
    std::lock_guard lock(mutex_);
    return hostTimeOfSampleLocked(maxWritten_);
}

bool PulseStreamGroup::soundWrittenLocked() const
{
    // A member may already have written the samples from the clock's anchor on (of a start on
    // its way too: its sound is written before the start itself comes).
    const AVPAudioPlaybackClock::Reading clock = clock_.read().armedRun();
    // Strictly later: when the first unwritten sample is heard exactly at the anchor, no sound has
    // been written yet and the mapping may still move.
    return clock.running && hostTimeOfSampleLocked(maxWritten_) > clock.anchorHostNs;
}

int64_t PulseStreamGroup::hostTimeOfSample(uint64_t sample) const
{
    std::lock_guard lock(mutex_);
    return hostTimeOfSampleLocked(sample);
}

int64_t PulseStreamGroup::hostTimeOfSampleLocked(uint64_t sample) const
{
    if (segments_.empty()) {
        return 0;
    }
    // The oldest segment also answers for samples before its own start, whose segment may have
    // been dropped. Otherwise the last segment starting at or before the sample wins. At 48 kHz,
    // sample 480 is heard 10 ms after the origin.
    double origin = segments_.front().originNs;
    for (const Segment& segment : segments_) {
        if (segment.fromSample <= sample) {
            origin = segment.originNs;
        }
    }
    return int64_t(std::llround(origin + double(sample) * 1e9 / kSampleRate));
}

uint64_t PulseStreamGroup::nextChangeAfter(uint64_t sample) const
{
    std::lock_guard lock(mutex_);
    for (const Segment& segment : segments_) {
        if (segment.fromSample > sample) {
            return segment.fromSample;
        }
    }
    return kNoChange;
}

void PulseStreamGroup::addPauseMember(const void* member, UnreadFrom unreadFrom)
{
    std::lock_guard lock(mutex_);
    pauseMembers_.emplace_back(member, std::move(unreadFrom));
}

void PulseStreamGroup::removePauseMember(const void* member)
{
    std::lock_guard lock(mutex_);
    std::erase_if(pauseMembers_, [member](const auto& entry) { return entry.first == member; });
}

uint64_t PulseStreamGroup::silenceFromForPause()
{
    std::vector<std::pair<const void*, UnreadFrom>> members;
    {
        std::lock_guard lock(mutex_);
        if (pauseSilenceFrom_) {
            return *pauseSilenceFrom_;
        }
        // Copied so that the members' functions run without mutex_ held; the loop lock, held
        // throughout, keeps another pausing member from choosing meanwhile.
        members = pauseMembers_;
    }
    uint64_t from = 0;
    for (const auto& [member, unreadFrom] : members) {
        // Answers of 9600 and 10080 give 10080 for all; a member that cannot tell counts as 0 and
        // so never decides against one that can.
        from = std::max(from, unreadFrom().value_or(0));
    }
    std::lock_guard lock(mutex_);
    pauseSilenceFrom_ = from;
    return from;
}

void PulseStreamGroup::endPauseSilence()
{
    std::lock_guard lock(mutex_);
    pauseSilenceFrom_.reset();
}

} // namespace pellix
