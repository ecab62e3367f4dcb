/*
 * Steps a virtual clock by hand and runs the callback inside tick(), on the caller's thread. One
 * mutex guards the callback, the running flag and the time, while the period is constant and read
 * without it.
 */
#include "base/ManualDisplayLink.h"

namespace pellix {

ManualDisplayLink::ManualDisplayLink(double refreshHz, int64_t startNs)
    : periodNs_(refreshPeriodForRate(refreshHz)), nowNs_(startNs)
{
}

void ManualDisplayLink::setCallback(Callback callback)
{
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

void ManualDisplayLink::start()
{
    std::lock_guard lock(mutex_);
    running_ = true;
}

void ManualDisplayLink::stop()
{
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool ManualDisplayLink::isRunning() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

void ManualDisplayLink::tick()
{
    // Filled under the lock but called after it, so the callback may itself call stop() or
    // setCallback().
    Callback callback;
    DisplayTimeStamp stamp;
    {
        std::lock_guard lock(mutex_);
        // Time advances while stopped too, so the first stamp after a restart includes the ticks
        // that went unreported.
        nowNs_ += periodNs_;
        stamp = {nowNs_, periodNs_};
        if (running_)
            callback = callback_;
    }
    if (callback)
        callback(stamp);
}

void ManualDisplayLink::tick(int count)
{
    for (int i = 0; i < count; ++i)
        tick();
}

int64_t ManualDisplayLink::nowNs() const
{
    std::lock_guard lock(mutex_);
    return nowNs_;
}

} // namespace pellix
