// The platform media player as the frame-management delegate of an image-generator reader.
#include "app/PXPApplePlayer.h"

#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/VideoFrameMailbox.h"

namespace pellix {

void PXPApplePlayer::setPlaybackOpenGLView(AVPOpenGLView* view)
{
    // The view's mailbox takes frames from any thread, also once the view is gone.
    std::lock_guard lock(mutex_);
    // A null view clears the mailbox: later frames are not shown, but the reader is still asked
    // for more.
    playbackOpenGLView_ = view ? view->renderDelegate() : nullptr;
}

std::shared_ptr<AVMAssetTrackReader> PXPApplePlayer::trackReader() const
{
    std::lock_guard lock(mutex_);
    return trackReader_;
}

// A null reader ends the chain of requests, since enqueueFrame then asks nobody for the next
// frame.
void PXPApplePlayer::setTrackReader(std::shared_ptr<AVMAssetTrackReader> reader)
{
    std::lock_guard lock(mutex_);
    trackReader_ = std::move(reader);
}

std::shared_ptr<AVPImageGenerator> PXPApplePlayer::imageGenerator() const
{
    std::lock_guard lock(mutex_);
    return imageGenerator_;
}

void PXPApplePlayer::setImageGenerator(std::shared_ptr<AVPImageGenerator> generator)
{
    std::lock_guard lock(mutex_);
    imageGenerator_ = std::move(generator);
}

// Copies both targets under the lock and calls them after releasing it, so a reader that hands
// over its next frame within the call can enter here again.
void PXPApplePlayer::enqueueFrame(const FrameRef& frame)
{
    std::shared_ptr<VideoFrameMailbox> view;
    std::shared_ptr<AVMAssetTrackReader> reader;
    {
        std::lock_guard lock(mutex_);
        view = playbackOpenGLView_;
        reader = trackReader_;
    }
    // A frame of another kind fails the cast and is not shown, yet the request below still goes
    // out, so it does not stop the chain.
    if (auto video = std::dynamic_pointer_cast<AVMVideoMediaFrame>(frame); video && view)
        view->placeVideoFrame(std::move(video));
    if (reader)
        reader->readNextDataSegment();
}

} // namespace pellix
