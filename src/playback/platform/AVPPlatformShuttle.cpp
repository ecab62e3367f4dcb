/*
 * A ticker turns the host clock into a location every 8 ms and hands it to the seek, unless one is
 * still in flight or the location has not changed. The mutex guards stopped, seekInFlight and
 * lastAsked; the other fields of the state are set before the ticker exists and then only read.
 * The ticker and the landed callbacks hold the state weakly, so an answer that comes after the
 * shuttle is gone does nothing.
 */
#include "playback/platform/AVPPlatformShuttle.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace pellix {

namespace {

// Often enough for every frame of a 60 fps clip at double speed.
constexpr auto kTickInterval = std::chrono::milliseconds(8);

} // namespace

struct AVPPlatformShuttle::State {
    Course course;
    int64_t startHostNs = 0;
    HostClock clock;
    Seek seek;
    std::function<void()> reachedEnd;
    mutable std::mutex mutex;
    bool stopped = false;
    bool seekInFlight = false;
    // The last location asked for; a tick that reaches no further asks for nothing.
    double lastAsked = -1.0;

    double locationAt(int64_t hostTimeNs) const
    {
        const double elapsed = double(hostTimeNs - startHostNs) / 1e9;
        // From 10 s at rate -2, 3 s of host time give 4 s, and 6 s give -2, held at 0. The upper
        // bound is kept from going below 0, as clamp needs ordered bounds.
        return std::clamp(course.fromSeconds + double(course.rate) * elapsed, 0.0,
                          std::max(0.0, course.durationSeconds));
    }

    bool atEnd(double location) const
    {
        return course.rate > 0.0f ? location >= course.durationSeconds : location <= 0.0;
    }

    void tick(const std::shared_ptr<State>& self)
    {
        const double location = locationAt(clock());
        const bool end = atEnd(location);
        {
            std::lock_guard lock(mutex);
            // An end met while a seek is in flight is not lost: a later tick finds the same
            // clamped location and asks for it then.
            if (stopped || seekInFlight || location == lastAsked)
                return;
            seekInFlight = true;
            lastAsked = location;
            // Set together with the last seek, so later ticks return above and the end is reported
            // once.
            stopped = end;
        }
        std::weak_ptr<State> weak = self;
        // Called without the mutex, because landed takes it and may be called from within the
        // seek.
        seek(location, [weak] {
            if (const auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->seekInFlight = false;
            }
        });
        if (end && reachedEnd)
            reachedEnd();
    }
};

AVPPlatformShuttle::AVPPlatformShuttle(Course course, HostClock clock, Seek seek,
                                       std::function<void()> reachedEnd)
    : state_(std::make_shared<State>())
{
    state_->course = course;
    state_->clock = std::move(clock);
    state_->startHostNs = state_->clock();
    state_->seek = std::move(seek);
    state_->reachedEnd = std::move(reachedEnd);
    // Made last, since its first tick may come at once and needs the clock, the start time and
    // both callbacks.
    ticker_ = std::make_unique<AVPPeriodicTimeObserver>(kTickInterval, nullptr,
                                                        [state = std::weak_ptr<State>(state_)](double) {
                                                            if (const auto self = state.lock())
                                                                self->tick(self);
                                                        });
}

AVPPlatformShuttle::~AVPPlatformShuttle()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopped = true;
    }
    ticker_.reset();
}

float AVPPlatformShuttle::rate() const
{
    return state_->course.rate;
}

double AVPPlatformShuttle::location() const
{
    std::lock_guard lock(state_->mutex);
    // Locations are never below 0, so a negative value means that no tick has asked yet.
    return state_->lastAsked < 0.0 ? state_->course.fromSeconds : state_->lastAsked;
}

double AVPPlatformShuttle::locationAtHostTime(int64_t hostTimeNs) const
{
    return state_->locationAt(hostTimeNs);
}

} // namespace pellix
