/*
 * Counts work in flight under one mutex and, on the drop to zero, wakes blocked waiters and posts
 * the stored notifiers to the GlobalQueue. Both async overloads enter on the calling thread and
 * leave from the queued task, so a wait() or notify() that follows on the same thread already
 * counts that work. A group can be used again after reaching zero.
 */
#include "base/DispatchGroup.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/SerialQueue.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace pellix {

// Shared with the tasks, so a late leave() never touches a destroyed group.
struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable zero;
    long count = 0;
    std::vector<std::function<void()>> notifiers;

    void enter()
    {
        std::lock_guard lock(mutex);
        ++count;
    }

    void leave()
    {
        std::vector<std::function<void()>> ready;
        {
            std::lock_guard lock(mutex);
            if (count == 0) {
                logLine("DispatchGroup: leave without a matching enter ignored");
                return;
            }
            if (--count > 0)
                return;
            // Swapped out under the lock, so a notifier is handed over for one drop to zero only.
            // With a count of 2, the first leave returns above and the second gets here.
            ready.swap(notifiers);
            zero.notify_all();
        }
        for (auto& fn : ready)
            GlobalQueue::shared().async(std::move(fn));
    }
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}
DispatchGroup::~DispatchGroup() = default;

void DispatchGroup::enter()
{
    state_->enter();
}

void DispatchGroup::leave()
{
    state_->leave();
}

void DispatchGroup::async(SerialQueue& queue, std::function<void()> task)
{
    state_->enter();
    queue.async([state = state_, task = std::move(task)] {
        // An empty task still leaves; otherwise the enter above would keep the count from reaching
        // zero.
        if (task)
            task();
        state->leave();
    });
}

void DispatchGroup::async(std::function<void()> task)
{
    state_->enter();
    GlobalQueue::shared().async([state = state_, task = std::move(task)] {
        if (task)
            task();
        state->leave();
    });
}

void DispatchGroup::notify(std::function<void()> fn)
{
    if (!fn)
        return;
    {
        // The check and the store share one hold of the lock, so the last leave cannot slip
        // between them and strand the notifier.
        std::lock_guard lock(state_->mutex);
        if (state_->count > 0) {
            state_->notifiers.push_back(std::move(fn));
            return;
        }
    }
    GlobalQueue::shared().async(std::move(fn));
}

bool DispatchGroup::wait(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    auto isZero = [&] { return state_->count == 0; };
    using Clock = std::chrono::steady_clock;
    // Timeouts too long to add to the clock wait without a deadline.
    if (timeout >= std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::hours(24 * 365 * 100))) {
        state_->zero.wait(lock, isZero);
        return true;
    }
    // The predicate is tested before blocking, so a timeout of zero just reports the current
    // state.
    return state_->zero.wait_until(lock, Clock::now() + timeout, isZero);
}

} // namespace pellix
