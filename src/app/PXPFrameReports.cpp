#include "app/PXPFrameReports.h"

#include "app/PXPTimeDisplayController.h"
#include "base/MainQueue.h"

namespace pellix {

PXPFrameReports::PXPFrameReports(std::shared_ptr<PXPTimeDisplayController> timeDisplay,
                                 std::function<void()> framesBuffered)
    : timeDisplay_(std::move(timeDisplay)), framesBuffered_(std::move(framesBuffered))
{
}

void PXPFrameReports::asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                                         AVMVideoFrameRate playbackRate)
{
    timeDisplay_->asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(frameNumber, playbackRate);
}

void PXPFrameReports::bufferingHasCompleted()
{
    MainQueue::async(framesBuffered_);
}

} // namespace pellix
