// The output streams of one composition, played in step on one sink: each stream after the
// first connects synchronised with it (they start, stop and keep time together on the server),
// and all of them take the host time of a sample from one shared mapping, so that the same
// sample index of every stream is rendered for the same media time. The mapping follows the
// server's timing readings only while nothing audible is written (the clock stands, or runs
// from an anchor not yet reached): while sound plays it holds, so that no reading, however
// late on a busy machine, moves a sample; what the readings tell then goes to the picture's
// clock (sinkClock) instead.
#pragma once

#include "playback/audio/AVPAudioPlaybackClock.h"
#include "playback/audio/AVPSinkClockFollower.h"
#include "playback/audio/PulseConnection.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct pa_stream;

namespace pellix {

class PulseStreamGroup {
public:
    static constexpr double kSampleRate = 48000.0; // of every member
    static constexpr uint64_t kNoChange = std::numeric_limits<uint64_t>::max();
    // A new reading moves the shared mapping only when it is off by more than this.
    static constexpr double kRemapThresholdNs = 1'000'000.0;
    // Readings after a start before the mapping counts as settled.
    static constexpr size_t kReadings = 9;

    PulseStreamGroup() = default;
    ~PulseStreamGroup();
    PulseStreamGroup(const PulseStreamGroup&) = delete;
    PulseStreamGroup& operator=(const PulseStreamGroup&) = delete;

    // Held by a member from before it takes the loop lock to connect until it has joined, so that
    // members connect one at a time: each one after the first is synchronised with the first,
    // however many threads build the load's players at once.
    std::unique_lock<std::mutex> lockMembership() { return std::unique_lock(membershipMutex_); }
    // With the loop locked. The stream a new member synchronises with: null for the first member
    // and once the group has started (a late stream plays on its own time line).
    pa_stream* syncStream() const;
    // With the loop locked: a stream connected as a member (the first one becomes the sync stream).
    void join(pa_stream* stream, const std::shared_ptr<PulseConnection>& connection);
    // A member was started: when the group was corked (or never started), readings count from
    // now on and the first one sets the mapping anew. A member corked marks the group stopped.
    void markStarted();
    void markStopped();
    bool started() const;
    // Waits until the group is started, with readings enough that the mapping stands for what
    // the sink plays, for at most `timeoutNs`; true when it is.
    bool waitUntilSettled(int64_t timeoutNs) const;
    // The host time of the first sample no member has written yet: a clock started at a later
    // host time is heard from its first sample. 0 before the mapping is known.
    int64_t hostTimeOfFirstUnwrittenSample() const;

    // From a member's event-loop thread: a reading, taken at host time readingNs before writing
    // from `written` on, of the host time of the member's sample 0.
    void noteOrigin(uint64_t written, double originNs, int64_t readingNs);
    // The member wrote up to (not including) the sample.
    void noteWritten(uint64_t end);
    // The host time at which sample index `sample` of every member is heard.
    int64_t hostTimeOfSample(uint64_t sample) const;
    // The first sample after `sample` from which a different mapping holds; kNoChange if none.
    uint64_t nextChangeAfter(uint64_t sample) const;

    // A member tells how to find the first of its samples its server may not yet have read
    // (nothing when the server's indices cannot be trusted), called with the loop locked; a
    // member removed (its stream disconnecting) no longer counts.
    using UnreadFrom = std::function<std::optional<uint64_t>()>;
    void addPauseMember(const void* member, UnreadFrom unreadFrom);
    void removePauseMember(const void* member);
    // With the loop locked, a member pausing: the sample from which the members silence what the
    // server holds of them. The first member to pause chooses for all: the latest of the samples
    // the members say may not yet be read (they play in step, but each one's reading of the
    // server is off by up to a block of the sink), so that all of them end at one sample and
    // none silences what the server has read. Until endPauseSilence the choice stands; 0 when
    // no member could tell.
    uint64_t silenceFromForPause();
    // The members play again: the next pause chooses anew.
    void endPauseSilence();

    // The one media clock of the members' players: they pause, play and seek as one, so that no
    // member stops a moment after another.
    AVPAudioPlaybackClock& playbackClock() { return clock_; }
    // The time the picture shows by: follows, slowly, how much earlier or later than the
    // mapping says the sink plays what was written (its sample clock against the host's); the
    // mapping, and so the sound, is left alone.
    std::shared_ptr<const AVPSinkClockFollower> sinkClock() const { return sinkClock_; }

private:
    struct Segment {
        uint64_t fromSample;
        double originNs;
    };
    static constexpr size_t kSegmentsKept = 4;

    int64_t hostTimeOfSampleLocked(uint64_t sample) const;
    bool soundWrittenLocked() const;

    std::mutex membershipMutex_; // taken before the loop lock
    std::shared_ptr<PulseConnection> connection_;
    pa_stream* leader_ = nullptr; // referenced; loop lock
    mutable std::mutex mutex_;
    mutable std::condition_variable settledChange_;
    bool started_ = false;
    bool running_ = false; // not corked
    uint64_t maxWritten_ = 0;
    std::array<double, kReadings> readings_{};
    size_t readingCount_ = 0;
    std::vector<Segment> segments_;
    std::vector<std::pair<const void*, UnreadFrom>> pauseMembers_;
    std::optional<uint64_t> pauseSilenceFrom_;
    AVPAudioPlaybackClock clock_;
    std::shared_ptr<AVPSinkClockFollower> sinkClock_ = std::make_shared<AVPSinkClockFollower>();
};

} // namespace pellix
