// A main queue for tests: binds MainQueue while alive and runs the posted tasks when pumped.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace pellix {

class ManualMainQueue {
public:
    ManualMainQueue();
    ~ManualMainQueue();
    ManualMainQueue(const ManualMainQueue&) = delete;
    ManualMainQueue& operator=(const ManualMainQueue&) = delete;

    // Runs the tasks queued when called (not those they post) on the calling thread.
    size_t pump();
    // Pumps until done() is true (checked before each pump) or the timeout passes.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace pellix
