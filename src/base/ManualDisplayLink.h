// A display link for tests: virtual time advances only by tick(), by exactly one period.
#pragma once

#include "base/DisplayLink.h"

#include <mutex>

namespace pellix {

class ManualDisplayLink : public DisplayLink {
public:
    explicit ManualDisplayLink(double refreshHz = 60, int64_t startNs = 0);

    void setCallback(Callback callback) override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    int64_t refreshPeriodNs() const override { return periodNs_; }

    // Advances virtual time by one period and, while running, calls back with the new stamp.
    void tick();
    void tick(int count);
    // The virtual time: the stamp of the last tick, startNs before any.
    int64_t nowNs() const;

private:
    const int64_t periodNs_;
    mutable std::mutex mutex_;
    Callback callback_;
    bool running_ = false;
    int64_t nowNs_;
};

} // namespace pellix
