#include "base/ClockDisplayLink.h"

#include "base/HostClock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pellix {

// Shared with the clock thread, so the link may even be destroyed from its own callback.
struct ClockDisplayLink::State {
    std::mutex mutex;
    std::condition_variable wake;
    Callback callback;
    bool running = false;
    // An extra refresh asked for (its host time; 0: none), and whether the ask is news to the
    // clock thread.
    int64_t extraAtNs = 0;
    bool extraAsked = false;

    static void run(std::shared_ptr<State> self, int64_t periodNs);
};

void ClockDisplayLink::State::run(std::shared_ptr<State> self, int64_t periodNs)
{
    using namespace std::chrono;
    // Refreshes fall on a fixed grid from the start; a late wake skips to the current slot.
    int64_t next = hostTimeNs() + periodNs;
    std::unique_lock lock(self->mutex);
    while (self->running) {
        const bool extraFirst = self->extraAtNs > 0 && self->extraAtNs < next;
        const auto deadline = steady_clock::time_point(nanoseconds(extraFirst ? self->extraAtNs : next));
        self->extraAsked = false;
        if (self->wake.wait_until(lock, deadline, [&] { return !self->running || self->extraAsked; })) {
            continue; // stopped, or asked for an extra refresh: look again
        }
        const int64_t now = hostTimeNs();
        DisplayTimeStamp stamp{next, periodNs}; // an extra refresh prepares the coming one
        const bool onGrid = now >= next;
        if (onGrid) {
            if (now >= next + periodNs)
                next += (now - next) / periodNs * periodNs;
            stamp = {next + periodNs, periodNs};
        }
        if (self->extraAtNs <= now)
            self->extraAtNs = 0; // served by this callback
        Callback callback = self->callback;
        lock.unlock();
        if (callback)
            callback(stamp);
        callback = nullptr;
        lock.lock();
        if (onGrid)
            next += periodNs;
    }
}

ClockDisplayLink::ClockDisplayLink(double refreshHz)
    : periodNs_(refreshPeriodForRate(refreshHz)), state_(std::make_shared<State>())
{
}

ClockDisplayLink::~ClockDisplayLink()
{
    stop();
    if (thread_.joinable())
        thread_.detach(); // only left joinable when called from the callback
}

void ClockDisplayLink::setCallback(Callback callback)
{
    std::lock_guard lock(state_->mutex);
    state_->callback = std::move(callback);
}

void ClockDisplayLink::start()
{
    const bool onClockThread = thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
    if (thread_.joinable() && !onClockThread) {
        if (isRunning())
            return;
        thread_.join(); // stopped from its callback earlier: let that thread finish first
    }
    std::lock_guard lock(state_->mutex);
    if (state_->running)
        return;
    state_->running = true;
    state_->extraAtNs = 0;
    // From the callback the clock thread sees running again and keeps going.
    if (!onClockThread)
        thread_ = std::thread(&State::run, state_, periodNs_);
}

void ClockDisplayLink::stop()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->running = false;
    }
    state_->wake.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void ClockDisplayLink::requestExtraRefreshAt(int64_t hostTimeNs)
{
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running)
            return;
        const int64_t at = std::max<int64_t>(hostTimeNs, 1);
        if (state_->extraAtNs != 0 && state_->extraAtNs <= at)
            return; // one as early is asked for already
        state_->extraAtNs = at;
        state_->extraAsked = true;
    }
    state_->wake.notify_all();
}

bool ClockDisplayLink::isRunning() const
{
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

} // namespace pellix
