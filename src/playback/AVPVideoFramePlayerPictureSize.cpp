// The frame player's paused picture and its size: the reader learns how wide the view shows the
// pictures (and may decode smaller ones while playing); a frame shown paused that the reader
// decoded smaller is replaced by the same frame decoded at full size (AVPPausedFullPicture); and
// playback stopped at the end shows the last frame; a snapshot saves the picture on screen.
#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPFrameSeeking.h"
#include "playback/AVPVideoFramePlayerState.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "media/image/AVMImage.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPSnapshotFile.h"

#include <cmath>

namespace pellix {

using frameplayer::FrameRef;
using frameplayer::kNoFrame;

void AVPVideoFramePlayer::setPresentationPixelSize(Size size)
{
    std::shared_ptr<AVMAssetTrackReader> reader;
    {
        MutexLock lock(state_->locked.mutex);
        reader = state_->locked.pipeline ? state_->locked.pipeline->trackReader() : nullptr;
    }
    if (reader) {
        reader->setPresentationWidth(size.width > 0 && std::isfinite(size.width) ? uint64_t(size.width) : 0);
    }
}

void AVPVideoFramePlayer::showFullPictureOfFrameOnScreen()
{
    State& s = *state_;
    FrameRef shown;
    std::shared_ptr<AVMAssetTrackReader> reader;
    {
        MutexLock lock(s.locked.mutex);
        // Not in a pause for buffering, which the decoders need to catch up.
        if (!s.locked.lastRendered || s.locked.buffering.active() ||
            !s.fullPicture.askFor(s.locked.lastRendered)) {
            return;
        }
        shown = s.locked.lastRendered;
        reader = s.locked.pipeline ? s.locked.pipeline->trackReader() : nullptr;
    }
    if (!reader) {
        return;
    }
    const std::weak_ptr<AVPPlayer> player = weak_from_this();
    const auto stillPaused = [player] {
        auto self = std::static_pointer_cast<AVPVideoFramePlayer>(player.lock());
        return self && self->pauseRendering() ? self : nullptr;
    };
    s.fullPicture.decode(
            shown, reader,
            [stillPaused](const FrameRef& frame) {
                const auto self = stillPaused();
                if (!self) {
                    return false;
                }
                MutexLock lock(self->state_->locked.mutex);
                return self->state_->locked.lastRendered == frame;
            },
            [stillPaused](const FrameRef& frame, const FrameRef& full) {
                const auto self = stillPaused();
                if (!self) {
                    return;
                }
                MutexLock lock(self->state_->locked.mutex);
                if (self->state_->locked.lastRendered == frame) {
                    self->state_->locked.lastRendered = full;
                    self->state_->fullPicture.replacedBy(full);
                }
            });
}

void AVPVideoFramePlayer::catchUpWithTheLastFrameAtTheEnd()
{
    State& s = *state_;
    const double duration = playbackDuration();
    if (duration <= 0 || playbackLocation() < duration) {
        return;
    }
    const frameplayer::Snapshot frames = s.snapshot();
    std::vector<FrameRef> passed;
    {
        MutexLock lock(s.locked.mutex);
        const uint64_t last = s.locked.lastFrameNumber(duration);
        if (s.seeks.pending() || s.locked.buffering.active() || !s.locked.lastRendered || last == kNoFrame ||
            s.locked.numberOf(*s.locked.lastRendered) >= last) {
            return;
        }
        if (FrameRef frame = AVPFrameSeeking::frameForNumber(s.locked, frames, last);
            frame && s.locked.numberOf(*frame) == last) {
            s.locked.lastRendered = frame; // the location stays at the end
            s.locked.lastFrame = frame;
            return;
        }
        // The frames the clock ran past go, or a full channel would keep the last one out.
        passed = s.locked.framesBefore(frames, last);
        std::erase(passed, s.locked.lastRendered);
    }
    s.dequeue(passed);
}

// --- snapshots ---

void AVPVideoFramePlayer::takeSnapShotOfCurrentFrame()
{
    const std::weak_ptr<AVPPlayer> weakSelf = weak_from_this();
    const auto* object = static_cast<const AVPPlayer*>(this);
    GlobalQueue::shared().async([weakSelf, object] {
        std::shared_ptr<AVMImage> image;
        if (auto self = std::static_pointer_cast<AVPVideoFramePlayer>(weakSelf.lock())) {
            self->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
                    [&](auto shown) { image = std::move(shown); });
        }
        if (AVPSnapshotFile::saveImage(image)) {
            return;
        }
        logLine("Snapshot Failed: Pellix failed to retrieve the requested snapshot.  Please try again.");
        NotificationCenter::defaultCenter().post(kAVPSnapshotFailedMessage, object);
    });
}

} // namespace pellix
