#include "base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace pellix {

namespace {

// One loop in progress: helpers and the caller claim indexes until none are left.
struct Job {
    Job(size_t count, const std::function<void(size_t)>& f) : n(count), fn(&f) {}
    const size_t n;
    const std::function<void(size_t)>* fn; // alive until every index has finished
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    size_t done = 0;

    // Runs indexes until none are left to claim.
    void work()
    {
        size_t ran = 0;
        for (size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            (*fn)(i);
            ++ran;
        }
        if (ran == 0)
            return;
        std::lock_guard lock(mutex);
        done += ran;
        if (done == n)
            finished.notify_all();
    }
    bool exhausted() const { return next.load() >= n; }
};

// A fixed pool of one thread per core but one; the caller of each loop is the last.
class ComputePool {
public:
    static ComputePool& shared()
    {
        // Never destroyed: loops may still run on other threads while the process exits.
        static ComputePool& pool = *new ComputePool;
        return pool;
    }

    void post(const std::shared_ptr<Job>& job)
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->jobs.push_back(job);
        }
        state_->wake.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::shared_ptr<Job>> jobs;
    };

    ComputePool() : state_(std::make_shared<State>())
    {
        unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i + 1 < cores; ++i)
            std::thread(&ComputePool::run, state_).detach();
    }

    static void run(std::shared_ptr<State> state)
    {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [&] { return !state->jobs.empty(); });
            auto job = state->jobs.front();
            if (job->exhausted()) {
                state->jobs.pop_front();
                continue;
            }
            lock.unlock();
            job->work();
            lock.lock();
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace

void parallelFor(size_t n, const std::function<void(size_t)>& fn)
{
    if (n == 0)
        return;
    if (n == 1) {
        fn(0);
        return;
    }
    auto job = std::make_shared<Job>(n, fn);
    ComputePool::shared().post(job);
    job->work();
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done == job->n; });
}

} // namespace pellix
