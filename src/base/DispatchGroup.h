// A dispatch group: counts outstanding work, runs notifiers and releases waiters at zero.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace pellix {

class SerialQueue;

class DispatchGroup {
public:
    DispatchGroup();
    ~DispatchGroup();
    DispatchGroup(const DispatchGroup&) = delete;
    DispatchGroup& operator=(const DispatchGroup&) = delete;

    void enter();
    // A leave without a matching enter is logged and ignored.
    void leave();
    void async(SerialQueue& queue, std::function<void()> task);
    void async(std::function<void()> task); // on the GlobalQueue
    // Runs fn on the GlobalQueue once the count is zero (at once if it is zero now).
    void notify(std::function<void()> fn);
    // True when the count reached zero within the timeout.
    bool wait(std::chrono::nanoseconds timeout = std::chrono::nanoseconds::max());

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace pellix
