// A periodic time observation: calls its block with the time it is given to read, once every
// interval, on a thread of its own, from creation until it is destroyed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace pellix {

class AVPPeriodicTimeObserver {
public:
    using Clock = std::function<double()>;
    using Block = std::function<void(double seconds)>;

    // Starts at once; the first call comes one interval later.
    AVPPeriodicTimeObserver(std::chrono::nanoseconds interval, Clock clock, Block block);
    // No call starts after this; waits for one in progress unless called from the block itself.
    ~AVPPeriodicTimeObserver();
    AVPPeriodicTimeObserver(const AVPPeriodicTimeObserver&) = delete;
    AVPPeriodicTimeObserver& operator=(const AVPPeriodicTimeObserver&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace pellix
