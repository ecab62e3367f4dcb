/*
 * Runs queued tasks one at a time on a thread that the first task starts. The queue object and the
 * thread share a State; its mutex guards the task list, the stop flag and the thread handle, and
 * is free while a task runs, so tasks may add more. Destroying the queue sets the stop flag, and
 * what is already queued still runs before the thread ends.
 */
#include "base/SerialQueue.h"

#include "base/Log.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace pellix {

// Shared by the queue and its thread, so the thread may outlive the queue object when the
// last reference goes away inside one of its own tasks.
struct SerialQueue::State {
    explicit State(std::string l) : label(std::move(l)) {}
    const std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread thread;

    static void run(std::shared_ptr<State> self);
};

namespace {
// Names the queue whose thread this is, null elsewhere; isCurrent compares against it.
thread_local const SerialQueue::State* tCurrentQueue = nullptr;
}

void SerialQueue::State::run(std::shared_ptr<State> self)
{
    tCurrentQueue = self.get();
    std::unique_lock lock(self->mutex);
    for (;;) {
        self->wake.wait(lock, [&] { return self->stopping || !self->tasks.empty(); });
        if (self->tasks.empty())
            break; // stopping and drained
        auto task = std::move(self->tasks.front());
        self->tasks.pop_front();
        lock.unlock();
        task();
        task = nullptr; // release captures before taking the lock again
        lock.lock();
    }
    tCurrentQueue = nullptr;
}

std::shared_ptr<SerialQueue> SerialQueue::make(std::string label)
{
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>(std::move(label))) {}

SerialQueue::~SerialQueue()
{
    std::thread thread;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        // Taken out under the lock but joined without it: the thread needs the mutex to drain.
        thread = std::move(state_->thread);
    }
    state_->wake.notify_all();
    // No task was ever added, so no thread was started.
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // released from one of its own tasks: the thread drains and ends
    else
        thread.join();
}

void SerialQueue::async(std::function<void()> task)
{
    if (!task)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        if (!state_->thread.joinable())
            state_->thread = std::thread(&State::run, state_);
    }
    state_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task)
{
    if (isCurrent()) {
        logf("SerialQueue '{}': sync called from its own thread; running the task inline", state_->label);
        if (task)
            task();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        if (task)
            task();
        // Notified with the mutex held: the waiter cannot return and destroy doneMutex and doneCv,
        // which live on its stack, before notify_one is done.
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const
{
    return tCurrentQueue == state_.get();
}

const std::string& SerialQueue::label() const
{
    return state_->label;
}

} // namespace pellix
