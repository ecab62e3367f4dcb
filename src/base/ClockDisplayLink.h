// A display link driven by its own thread on the host clock. At each refresh it calls back with
// the stamp of the next refresh, the one being prepared.
#pragma once

#include "base/DisplayLink.h"

#include <memory>
#include <thread>

namespace pellix {

class ClockDisplayLink : public DisplayLink {
public:
    explicit ClockDisplayLink(double refreshHz = 60);
    ~ClockDisplayLink() override;

    void setCallback(Callback callback) override;
    void start() override;
    // Waits for a callback in progress, unless called from the callback itself.
    // Start and stop are meant for one controlling thread (or the callback).
    void stop() override;
    bool isRunning() const override;
    int64_t refreshPeriodNs() const override { return periodNs_; }
    void requestExtraRefreshAt(int64_t hostTimeNs) override;

    struct State;

private:
    const int64_t periodNs_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace pellix
