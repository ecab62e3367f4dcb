// The global concurrent queue: a thread pool that adds a thread whenever every thread is busy,
// so a task that blocks never starves the others; threads idle for a while retire.
#pragma once

#include <functional>
#include <memory>

namespace pellix {

class GlobalQueue {
public:
    static GlobalQueue& shared();
    void async(std::function<void()> task);

    struct State;

private:
    GlobalQueue();
    std::shared_ptr<State> state_;
};

} // namespace pellix
