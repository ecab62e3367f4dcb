// The transport of the media windows: each window's actions and position slider drive its own
// player.
#include "app/PXPMediaPlayers.h"

#include "app/PXPApplePlayer.h"
#include "app/PXPFramePlayer.h"
#include "playback/AVPVideoFramePlayer.h"

#include <QSlider>

#include <cmath>

namespace pellix {

namespace {

// The actions both players share.
PXPMediaWindow::Transport commonTransport(const std::weak_ptr<PXPMediaPlayer>& weak)
{
    // Each action holds the player weakly, so a window never keeps one alive and a late click does
    // nothing. Calling through a pointer to a virtual member still reaches the subclass's
    // override.
    const auto on = [weak](void (PXPMediaPlayer::*act)()) {
        return [weak, act] {
            if (const auto player = weak.lock())
                (player.get()->*act)();
        };
    };
    PXPMediaWindow::Transport transport;
    transport.playPause = on(&PXPMediaPlayer::togglePlayPause);
    transport.stepForward = on(&PXPMediaPlayer::advanceToNextFrame);
    transport.stepBack = on(&PXPMediaPlayer::retreatToPreviousFrame);
    transport.firstFrame = on(&PXPMediaPlayer::seekToInitialFrame);
    transport.lastFrame = on(&PXPMediaPlayer::seekToFinalFrame);
    transport.fastForward = on(&PXPMediaPlayer::fastForward);
    transport.rewind = on(&PXPMediaPlayer::rewind);
    transport.snapshot = on(&PXPMediaPlayer::saveSnapshotOfShownFrame);
    return transport;
}

} // namespace

PXPMediaWindow::Transport PXPMediaPlayers::applePlayerTransport()
{
    // Taken from the member as it stands now, so the player must already exist when the transport
    // is built.
    std::weak_ptr<PXPApplePlayer> weak = applePlayer_;
    std::weak_ptr<PXPMediaPlayers> weakSelf = weak_from_this();
    PXPMediaWindow::Transport transport = commonTransport(weak);
    // Replaces the shared snapshot action with the platform player's own.
    transport.snapshot = [weak] {
        if (const auto player = weak.lock())
            player->takeSnapShotOfVideo();
    };
    transport.scrubBegan = [weak] {
        if (const auto player = weak.lock())
            player->beginScrubbing();
    };
    // The middle of the frame: no rounding of the clip's time scale lands on a neighbour.
    transport.scrubTo = [weak](uint64_t frame) {
        const auto player = weak.lock();
        const double fps = player ? player->cachedFramesPerSecond() : 0.0;
        // At 25 frames per second, frame 100 seeks to 100.5 / 25 = 4.02 seconds, halfway between
        // its start at 4.00 and the next frame at 4.04. While the rate is still 0, the drag is
        // ignored.
        if (fps > 0.0)
            player->updateCurrentTimeToSeconds((double(frame) + 0.5) / fps);
    };
    transport.scrubEnded = [weak, weakSelf] {
        if (const auto player = weak.lock())
            player->endScrubbing();
        if (const auto self = weakSelf.lock())
            self->slideActionEnded();
    };
    return transport;
}

PXPMediaWindow::Transport PXPMediaPlayers::framePlayerTransport()
{
    std::weak_ptr<PXPFramePlayer> weak = framePlayer_;
    std::weak_ptr<PXPMediaPlayers> weakSelf = weak_from_this();
    PXPMediaWindow::Transport transport = commonTransport(weak);
    // Frames are turned into seconds by the video's time line, so a seek is dropped until a clip
    // with a valid one is loaded.
    const auto seekToFrame = [weak](uint64_t frame, bool syncAudio) {
        const auto player = weak.lock();
        const auto video = player ? player->videoFramePlayer() : nullptr;
        if (video && video->timeLine().isValid())
            player->resetVideoPlaybackPointToLocationInSeconds(video->timeLine().secondsOfFrame(frame),
                                                               syncAudio);
    };
    // While the slider is held the picture moves alone; the sound follows on release.
    transport.scrubTo = [seekToFrame](uint64_t frame) { seekToFrame(frame, false); };
    // Looks the window up on release because it does not exist yet when this is built: the
    // transport is an argument to the window's constructor.
    transport.scrubEnded = [weakSelf, seekToFrame] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // Seeks to where the slider stands now. A negative value is raised to 0 first, since
        // converting it to unsigned would give an enormous frame number.
        if (self->frameWindow_)
            seekToFrame(uint64_t(std::max(0, self->frameWindow_->slider()->value())), true);
        self->slideActionEnded();
    };
    return transport;
}

uint64_t PXPMediaPlayers::frameCountOfActiveClip() const
{
    // Rounded, not cut off: 10 seconds at 23.976 make 239.76, which counts as 240 frames.
    if (activePlayer_ == std::static_pointer_cast<PXPMediaPlayer>(applePlayer_))
        return uint64_t(std::llround(applePlayer_->duration() * applePlayer_->cachedFramesPerSecond()));
    // The negated comparison also turns away a duration that is not a number.
    const auto video = framePlayer_ ? framePlayer_->videoFramePlayer() : nullptr;
    if (!video || !video->timeLine().isValid() || !(framePlayer_->playbackDuration() > 0.0))
        return 0;
    // Finds the last frame from the final nanosecond inside the clip, then adds 1 to make a count.
    // For 2 seconds at 25 frames per second that instant lies in frame 49, giving 50; the end
    // itself would already belong to frame 50 and give 51.
    return video->timeLine().frameAtNs(AVPTimeLine::nanosecondsForSeconds(framePlayer_->playbackDuration()) -
                                       1) +
           1;
}

} // namespace pellix
