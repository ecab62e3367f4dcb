/*
 * Calls a block at a steady pace from a thread that sleeps on a condition variable, so that
 * destruction can wake it early. Observer and thread share one state, filled in before the thread
 * starts.
 */
#include "playback/platform/AVPPeriodicTimeObserver.h"

#include <condition_variable>
#include <mutex>

namespace pellix {

struct AVPPeriodicTimeObserver::State {
    std::chrono::nanoseconds interval;
    Clock clock;
    Block block;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;

    // The thread's body: it shares the state, so a block that ends the observer is safe.
    void run()
    {
        auto next = std::chrono::steady_clock::now() + interval;
        std::unique_lock lock(mutex);
        while (!wake.wait_until(lock, next, [this] { return stopping; })) {
            // Counts from the last due time, not from now, so the block's own duration adds no
            // drift: at 100 ms, a 30 ms block leaves a 70 ms wait.
            next += interval;
            // Unlocked during the block, since a block that destroys the observer takes this mutex
            // in the destructor.
            lock.unlock();
            if (block)
                block(clock ? clock() : 0.0);
            lock.lock();
        }
    }
};

AVPPeriodicTimeObserver::AVPPeriodicTimeObserver(std::chrono::nanoseconds interval, Clock clock, Block block)
    : state_(std::make_shared<State>())
{
    state_->interval =
            interval > std::chrono::nanoseconds::zero() ? interval : std::chrono::milliseconds(100);
    state_->clock = std::move(clock);
    state_->block = std::move(block);
    thread_ = std::thread([state = state_] { state->run(); });
}

AVPPeriodicTimeObserver::~AVPPeriodicTimeObserver()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    // A thread cannot join itself.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

} // namespace pellix
