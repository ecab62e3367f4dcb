// The frame player's seeks and steps, carried out by its seeking and step jobs; the current frame.
#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPFrameSeeking.h"
#include "playback/AVPFrameSteps.h"
#include "playback/AVPVideoFramePlayerState.h"

#include "media/image/AVMImage.h"

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::RequestRef;

// --- seeking ---

void AVPVideoFramePlayer::updatePlaybackLocationToTimeStamp(double timeStamp,
                                                            CompletionHandler completionHandler)
{
    // Moved on, so the handler must not be used here after this call.
    seeking_->seekTo(timeStamp, std::move(completionHandler));
}

void AVPVideoFramePlayer::shuttleRequestCameToAnEnd(const std::shared_ptr<AVPBufferedShuttleRequest>& request)
{
    seeking_->end(request);
}

void AVPVideoFramePlayer::locateFrameCorrespondingToScrubRequest(const RequestRef& request)
{
    seeking_->locateFrameCorrespondingToScrubRequest(request);
}

std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::pendingShuttleRequest() const
{
    // The seeks have a lock of their own, so the mutex of `locked` need not be held here.
    return state_->seeks.pending();
}

std::shared_ptr<AVPBufferedShuttleRequest> AVPVideoFramePlayer::waitingShuttleRequest() const
{
    // Read separately from the pending request, so a seek may change state between the two calls;
    // together they are no single snapshot.
    return state_->seeks.waiting();
}

// --- steps and the current frame ---

void AVPVideoFramePlayer::stepToNextVideoFrame()
{
    steps_->stepToNextVideoFrame();
}

void AVPVideoFramePlayer::stepToPriorVideoFrame()
{
    steps_->stepToPriorVideoFrame();
}

void AVPVideoFramePlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageHandler handler)
{
    // The local reference keeps this frame alive until the handler returns, even if playback shows
    // another meanwhile.
    const FrameRef frame = lastRenderedFrame();
    if (handler) {
        // Before a first frame the handler still runs, with a null image, so a caller can count on
        // one call.
        handler(frame ? frame->coreVideoCapableImage() : nullptr);
    }
}

void AVPVideoFramePlayer::tiePlaybackToView(void*) {}

} // namespace pellix
