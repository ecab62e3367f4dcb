// The sound-server event loop on its own thread. Every call into the server's client library
// that is not made from that thread holds the loop's (recursive) lock: lock()/unlock() make the
// loop usable with std::lock_guard and std::unique_lock.
#pragma once

#include <memory>

struct pa_threaded_mainloop;
struct pa_mainloop_api;

namespace pellix {

class PulseThreadedMainloop {
public:
    // A started loop, or null (with a log line) when it cannot be made or started.
    static std::unique_ptr<PulseThreadedMainloop> start();
    // Stops the loop thread and frees the loop. Never call this from the loop thread.
    ~PulseThreadedMainloop();
    PulseThreadedMainloop(const PulseThreadedMainloop&) = delete;
    PulseThreadedMainloop& operator=(const PulseThreadedMainloop&) = delete;

    pa_mainloop_api* api() const;

    void lock();
    void unlock();
    // With the lock held: wakes the threads waiting in wait(); waits for such a signal.
    void signal();
    void wait();
    bool inLoopThread() const;

private:
    explicit PulseThreadedMainloop(pa_threaded_mainloop* loop);
    pa_threaded_mainloop* loop_;
};

} // namespace pellix
