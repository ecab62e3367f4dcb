#include "base/GlobalQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pellix {

namespace {
constexpr auto kIdleRetirement = std::chrono::seconds(5);
}

// Threads hold the state, so the pool outlives static destruction safely.
struct GlobalQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    size_t idle = 0; // threads waiting for a task

    static void run(std::shared_ptr<State> self);
};

void GlobalQueue::State::run(std::shared_ptr<State> self)
{
    std::unique_lock lock(self->mutex);
    for (;;) {
        ++self->idle;
        bool ready = self->wake.wait_for(lock, kIdleRetirement, [&] { return !self->tasks.empty(); });
        --self->idle;
        if (!ready)
            return; // idle long enough: retire
        auto task = std::move(self->tasks.front());
        self->tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

GlobalQueue::GlobalQueue() : state_(std::make_shared<State>()) {}

GlobalQueue& GlobalQueue::shared()
{
    // Never destroyed: detached tasks may still post while the process exits.
    static GlobalQueue& queue = *new GlobalQueue;
    return queue;
}

void GlobalQueue::async(std::function<void()> task)
{
    if (!task)
        return;
    bool spawn = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        // Every waiting thread will take one queued task; more tasks than waiting threads
        // means every thread is busy with something else.
        spawn = state_->tasks.size() > state_->idle;
    }
    if (spawn)
        std::thread(&State::run, state_).detach();
    else
        state_->wake.notify_one();
}

} // namespace pellix
