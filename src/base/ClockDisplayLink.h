// A display link driven by its own thread on the host clock. At each refresh it calls back with
// the stamp of the next refresh, the one being prepared.
#pragma once

#include "base/DisplayLink.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pellix {

class ClockDisplayLink : public DisplayLink {
public:
    explicit ClockDisplayLink(double refreshHz = 60);
    ~ClockDisplayLink() override;

    void setCallback(Callback callback) override;
    void start() override;
    // Waits for a callback in progress, unless called from the callback itself.
    void stop() override;
    bool isRunning() const override;
    int64_t refreshPeriodNs() const override { return periodNs_; }

private:
    void run();
    void joinThread();

    const int64_t periodNs_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Callback callback_;
    bool running_ = false;
    std::thread thread_;
};

} // namespace pellix
