// The loaded clip's frame player reports here: the frame on screen goes to the time display, the
// end of a wait for frames to the main thread. An object of its own, so that a report under way
// on an engine thread keeps only this alive, never the application delegate, whose windows must
// go on the main thread.
#pragma once

#include "playback/AVPVideoBufferingDelegate.h"
#include "playback/AVPVideoTimecodeDelegate.h"

#include <functional>
#include <memory>

namespace pellix {

class PXPTimeDisplayController;

class PXPFrameReports : public AVPVideoTimecodeDelegate, public AVPVideoBufferingDelegate {
public:
    // `framesBuffered` runs on the main thread.
    PXPFrameReports(std::shared_ptr<PXPTimeDisplayController> timeDisplay,
                    std::function<void()> framesBuffered);

    // Any thread.
    void asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                            AVMVideoFrameRate playbackRate) override;
    // Any thread: hands `framesBuffered` to the main queue.
    void bufferingHasCompleted() override;

private:
    const std::shared_ptr<PXPTimeDisplayController> timeDisplay_;
    const std::function<void()> framesBuffered_;
};

} // namespace pellix
