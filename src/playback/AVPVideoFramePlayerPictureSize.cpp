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
        std::lock_guard lock(state_->mutex);
        reader = state_->pipeline ? state_->pipeline->trackReader() : nullptr;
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
        std::lock_guard lock(s.mutex);
        // Not in a pause for buffering, which the decoders need to catch up.
        if (!s.lastRendered || s.pausedForBuffering || s.fullPictureAskedFor.lock() == s.lastRendered) {
            return;
        }
        shown = s.lastRendered;
        s.fullPictureAskedFor = shown;
        reader = s.pipeline ? s.pipeline->trackReader() : nullptr;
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
            std::lock_guard lock(self->state_->mutex);
            return self->state_->lastRendered == shown ? self : nullptr;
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
        std::lock_guard lock(self->state_->mutex);
        if (self->state_->lastRendered == shown) {
            self->state_->lastRendered = full;
            self->state_->fullPictureAskedFor = full;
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
    std::lock_guard lock(s.mutex);
    const uint64_t last = s.lastFrameNumber(duration);
    if (s.pending || s.pausedForBuffering || !s.lastRendered || last == kNoFrame ||
        s.numberOf(*s.lastRendered) >= last) {
        return;
    }
    if (FrameRef frame = s.frameForNumber(frames, last); frame && s.numberOf(*frame) == last) {
        s.lastRendered = frame; // the location stays at the end
        s.lastFrame = frame;
    }
}

} // namespace pellix
