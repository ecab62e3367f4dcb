// The timing slider of the transport panel. While the user drags, its action (the seek) goes
// out at most once every 0.2 seconds; the release always sends at once, and an action within
// 0.2 seconds after it is held back. The clock is injectable for tests.
#pragma once

#include "app/ui/PXPSlider.h"

#include <chrono>
#include <functional>
#include <optional>

namespace pellix {

class PXPPlaybackSlider : public PXPSlider {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kMinimumSendInterval{200};

    explicit PXPPlaybackSlider(QWidget* parent = nullptr);

    void setClock(Clock clock);
    bool sendAction(bool mouseUp) override;
    // The earliest moment the next drag action may go out; empty = at once.
    std::optional<std::chrono::steady_clock::time_point> nextSendTime() const { return nextSendTime_; }

private:
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> nextSendTime_;
};

} // namespace pellix
