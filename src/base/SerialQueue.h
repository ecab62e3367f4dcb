// A serial queue: one lazily started thread running tasks in the order they were added.
// Shared state is owned by a queue and touched only from its tasks.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pellix {

class SerialQueue {
public:
    static std::shared_ptr<SerialQueue> make(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> task);
    // Runs the task on the queue and waits for it. Called from the queue's own thread it
    // logs the mistake and runs the task inline instead of deadlocking.
    void sync(const std::function<void()>& task);
    bool isCurrent() const;
    const std::string& label() const;

    struct State;

private:
    explicit SerialQueue(std::string label);
    std::shared_ptr<State> state_;
};

} // namespace pellix
