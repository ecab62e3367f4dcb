/*
 * Limits how often a drag sends the slider's action by comparing an injectable clock with
 * nextSendTime_, which each send moves forward.
 */
#include "app/ui/PXPPlaybackSlider.h"

#include <memory>

namespace pellix {

PXPPlaybackSlider::PXPPlaybackSlider(QWidget* parent)
    : PXPSlider(std::make_unique<PXPPlaybackSliderCell>(), parent),
      clock_([] { return std::chrono::steady_clock::now(); })
{
}

void PXPPlaybackSlider::setClock(Clock clock)
{
    if (clock)
        clock_ = std::move(clock);
}

bool PXPPlaybackSlider::sendAction(bool mouseUp)
{
    // After a send at 1000 ms, drags up to and including 1200 ms return false; a release clears
    // the limit first, then starts a new interval.
    const auto now = clock_();
    if (mouseUp)
        nextSendTime_.reset();
    else if (nextSendTime_ && *nextSendTime_ >= now)
        return false;
    const bool sent = PXPSlider::sendAction(mouseUp);
    nextSendTime_ = now + kMinimumSendInterval;
    return sent;
}

} // namespace pellix
