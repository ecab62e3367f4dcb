// The display link: calls back once per display refresh with the host time of the refresh
// being prepared. Presentation code takes "now" only from the stamp.
#pragma once

#include <cstdint>
#include <functional>

namespace pellix {

struct DisplayTimeStamp {
    int64_t hostTimeNs = 0;
    int64_t refreshPeriodNs = 0;
};

class DisplayLink {
public:
    using Callback = std::function<void(const DisplayTimeStamp&)>;
    virtual ~DisplayLink();
    virtual void setCallback(Callback callback) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual int64_t refreshPeriodNs() const = 0;
    // One more callback off the refresh grid, at about the host time given (at once when it has
    // passed), with the stamp of the refresh being prepared then; only while running. For a
    // picture that becomes ready between refreshes and need not wait for the next one (a new
    // clip's first picture). By default the next refresh serves.
    virtual void requestExtraRefreshAt(int64_t hostTimeNs) { (void)hostTimeNs; }
};

// The refresh period for a rate; rates that are not positive and finite read as 60 Hz.
int64_t refreshPeriodForRate(double refreshHz);

} // namespace pellix
