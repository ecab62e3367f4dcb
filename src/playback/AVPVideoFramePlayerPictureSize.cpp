// The frame player's paused picture and its size: the reader learns how wide the view shows the
// pictures (and may decode smaller ones while playing); a frame shown paused that the reader
// decoded smaller is replaced by the same frame decoded at full size; and playback stopped at the
// end shows the last frame.
#include "playback/AVPVideoFramePlayer.h"

#include "playback/AVPVideoFramePlayerState.h"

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
            s.locked.fullPictureAskedFor.lock() == s.locked.lastRendered) {
            return;
        }
        shown = s.locked.lastRendered;
        s.locked.fullPictureAskedFor = shown;
        reader = s.locked.pipeline ? s.locked.pipeline->trackReader() : nullptr;
    }
    if (!reader) {
        return;
    }
    const std::weak_ptr<AVPPlayer> player = weak_from_this();
    s.stillPictureQueue->async([player, shown, reader] {
        const auto stillOn = [&player, &shown] {
            auto self = std::static_pointer_cast<AVPVideoFramePlayer>(player.lock());
            if (!self || !self->pauseRendering()) {
                return std::shared_ptr<AVPVideoFramePlayer>();
            }
            MutexLock lock(self->state_->locked.mutex);
            return self->state_->locked.lastRendered == shown ? self : nullptr;
        };
        if (!stillOn()) {
            return; // moved on before its turn
        }
        const auto full = std::dynamic_pointer_cast<AVMVideoMediaFrame>(reader->fullSizeFrameFor(*shown));
        const auto self = full ? stillOn() : nullptr;
        if (!self) {
            return;
        }
        // Shown by the next refresh; it stands where the smaller picture stood.
        MutexLock lock(self->state_->locked.mutex);
        if (self->state_->locked.lastRendered == shown) {
            self->state_->locked.lastRendered = full;
            self->state_->locked.fullPictureAskedFor = full;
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
        if (s.locked.pending || s.locked.buffering.active() || !s.locked.lastRendered || last == kNoFrame ||
            s.locked.numberOf(*s.locked.lastRendered) >= last) {
            return;
        }
        if (FrameRef frame = s.locked.frameForNumber(frames, last);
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

} // namespace pellix
