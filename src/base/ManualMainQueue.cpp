/*
 * Collects tasks sent through MainQueue in a locked deque until pump() or pumpUntil() runs them on
 * the thread that calls it; posting may come from other threads. MainQueue has a single poster, so
 * a second instance takes over from the first, and destroying either one unbinds.
 */
#include "base/ManualMainQueue.h"

#include "base/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace pellix {

struct ManualMainQueue::State {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> tasks;
};

ManualMainQueue::ManualMainQueue() : state_(std::make_shared<State>())
{
    // Weak, so the bound poster does not keep the state alive. A poster copied just before the
    // destructor unbinds finds the state gone and drops its task.
    std::weak_ptr<State> weak = state_;
    MainQueue::bind([weak](std::function<void()> task) {
        auto state = weak.lock();
        if (!state)
            return;
        {
            std::lock_guard lock(state->mutex);
            state->tasks.push_back(std::move(task));
        }
        state->posted.notify_all();
    });
}

ManualMainQueue::~ManualMainQueue()
{
    MainQueue::bind(nullptr);
}

size_t ManualMainQueue::pump()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(state_->mutex);
        batch.swap(state_->tasks);
    }
    for (auto& task : batch) {
        if (task)
            task();
    }
    return batch.size();
}

bool ManualMainQueue::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done())
            return true;
        // After a batch, done() is tested again at once, without waiting.
        if (pump() > 0)
            continue;
        std::unique_lock lock(state_->mutex);
        // Wake for a new task, or poll now and then for work finishing elsewhere.
        auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        state_->posted.wait_until(lock, wakeAt, [&] { return !state_->tasks.empty(); });
        // A task already queued at the deadline is still pumped, so the call can run past it. The
        // lock is released before done() because done() may post, which takes the same mutex.
        if (std::chrono::steady_clock::now() >= deadline && state_->tasks.empty()) {
            lock.unlock();
            return done();
        }
    }
}

} // namespace pellix
