/*
 * Carries the panel's buttons, sliders and arrow keys over to the clip's composition player, and
 * on a 100 ms timer brings the panel back in line with playback. The player is fetched from the
 * loader anew for each action, and playback actions return early while there is none. Positions
 * come from the frame player where there is one and are otherwise counted on the host clock from
 * tick to tick. An event filter on the application records held arrow keys; while one is held the
 * slider leads, and the audio is moved on release. The panel reacts only after connectControls,
 * the key handling only after monitorKeyPressActions.
 */
#include "app/PXPTransportController.h"

#include "app/PXPClipLoader.h"
#include "app/PXPTimeDisplay.h"
#include "app/PXPVolumeLevels.h"
#include "app/ui/PXPImageLibrary.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "base/HostClock.h"
#include "media/model/AVMAsset.h"
#include "media/model/AVMAssetTrack.h"
#include "media/time/AVMTimeRange.h"
#include "playback/AVPBufferedShuttleRequest.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace pellix {

namespace {

// The mask keeps the low 12 bits of the rate value, used here as frames per second. At 25 a frame
// lasts 0.04 s.
constexpr double kFramesPerSecondWithoutVideo = kPXPFrameRateWithoutVideo & 0xFFF;
constexpr double kFrameWithoutVideo = 1.0 / kFramesPerSecondWithoutVideo;
constexpr int kInterfaceRefreshMs = 100;

bool isArrowKey(const QKeyEvent* event)
{
    const int key = event->key();
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Where a paused frame player stands: the target of the newest seek queued, else the frame shown.
double pausedLocation(const AVPVideoFramePlayer& player)
{
    // The waiting request is asked for before the pending one: with a seek to 2.0 s pending and
    // one to 2.5 s waiting, the result is 2.5.
    if (auto request = player.waitingShuttleRequest())
        return request->timeStamp();
    if (auto request = player.pendingShuttleRequest())
        return request->timeStamp();
    return player.playbackLocation();
}

} // namespace

PXPTransportController::PXPTransportController(const PXPClipLoader& loader,
                                               PXPPlaybackControllerView* controls)
    : loader_(loader), controls_(controls)
{
}

PXPTransportController::~PXPTransportController()
{
    // Qt ignores the removal of a filter that was not installed, so this also holds if
    // monitorKeyPressActions was never called.
    qApp->removeEventFilter(this);
}

std::shared_ptr<AVPCompositionPlayer> PXPTransportController::player() const
{
    return loader_.compositionPlayer();
}

void PXPTransportController::connectControls()
{
    PXPPlaybackControllerView* c = controls_;
    connect(c->playPauseButton(), &QToolButton::clicked, this, [this] { playPausePushed(); });
    connect(c->stepForwardButton(), &QToolButton::clicked, this, [this] { stepForward(); });
    connect(c->stepBackButton(), &QToolButton::clicked, this, [this] { stepBack(); });
    connect(c->firstFrameButton(), &QToolButton::clicked, this, [this] { resetPlaybackToFirstFrame(); });
    connect(c->lastFrameButton(), &QToolButton::clicked, this, [this] { resetPlaybackToLastFrame(); });
    connect(c->loopButton(), &QToolButton::clicked, this, [this] { toggleLoopPlayback(); });
    connect(c->volumeSlider(), &PXPSlider::actionSent, this, [this] { audioSliderValueChanged(); });
    // The flag tells whether the slider was let go and becomes the second argument of the seek.
    connect(c->playbackSlider(), &PXPSlider::actionSent, this,
            [this](bool mouseUp) { timingSliderClicked(mouseUp); });
    c->volumeSlider()->setDoubleRange(0.0, 1.0);
    c->volumeSlider()->setDoubleValue(1.0);
    // The starting state is set by hand, since the first tick comes 100 ms later and changes
    // nothing while there is no player.
    c->setPaused(true);
    c->setLooping(false);
    refreshVolumeIcon(1.0);
    interfaceTimer_.setInterval(kInterfaceRefreshMs);
    connect(&interfaceTimer_, &QTimer::timeout, this, [this] { updateInterfaceToMatchPlayback(); });
    interfaceTimer_.start();
}

void PXPTransportController::playPausePushed()
{
    // The local shared_ptr keeps the player alive for the whole call, even if the loader moves on
    // to another clip.
    auto p = player();
    if (!p)
        return;
    p->togglePlayPause();
    updateInterfaceToMatchPlayback();
}

void PXPTransportController::playAfterWaitForFrames()
{
    auto p = player();
    if (!p)
        return;
    p->playAfterWaitForFrames();
    updateInterfaceToMatchPlayback();
}

double PXPTransportController::frameDuration() const
{
    auto framePlayer = player() ? player()->videoFramePlayer() : nullptr;
    if (!framePlayer)
        return kFrameWithoutVideo;
    // A frame lasts its nominal seconds: 1001/30000 s at 29.97 (the real-seconds form, 1/30 s,
    // falls short of the next frame and an arrow-key step would stay where it is).
    const AVMFramesPerSeconds fps = framePlayer->framesPerSeconds();
    // Zero nominal seconds fall back to the real seconds, and zero frames to the 0.04 s frame,
    // which also avoids a division by zero. With 1001 over 30000 the result is about 0.03337 s.
    const uint64_t seconds = fps.nominalSeconds > 0 ? fps.nominalSeconds : fps.realSeconds;
    return fps.frames > 0 ? static_cast<double>(seconds) / static_cast<double>(fps.frames)
                          : kFrameWithoutVideo;
}

void PXPTransportController::stepForward()
{
    auto p = player();
    if (!p)
        return;
    p->forcePause();
    // Without a video player the step is a seek by one frame duration, held at the clip's end:
    // with 0.04 s frames, a step from 9.98 s in a 10 s clip goes to 10 s.
    if (auto video = p->videoPlayerProtocol())
        video->stepToNextVideoFrame();
    else
        p->updatePlaybackLocationToTimeStamp(std::min(clipDuration(*p), currentPosition() + frameDuration()),
                                             true, [](bool) {});
}

void PXPTransportController::stepBack()
{
    auto p = player();
    if (!p)
        return;
    p->forcePause();
    if (auto video = p->videoPlayerProtocol())
        video->stepToPriorVideoFrame();
    else
        p->updatePlaybackLocationToTimeStamp(std::max(0.0, currentPosition() - frameDuration()), true,
                                             [](bool) {});
}

void PXPTransportController::resetPlaybackToFirstFrame()
{
    auto p = player();
    if (!p)
        return;
    p->forcePause();
    // While an arrow key is held the second argument is false, which leaves the audio to the key's
    // release.
    p->updatePlaybackLocationToTimeStamp(0.0, !directionalKeyPressed_, [](bool) {});
    // The slider has to be set too, because releasing an arrow key moves the audio to the slider's
    // value.
    controls_->playbackSlider()->setDoubleValue(0.0);
}

void PXPTransportController::resetPlaybackToLastFrame()
{
    auto p = player();
    if (!p)
        return;
    p->forcePause();
    auto video = p->videoPlayer();
    // With neither a video player nor a primary track player there is no end to seek to, so the
    // clip is only paused.
    if (!video && !p->primaryTrackPlayer())
        return;
    double target = video ? video->playbackDuration() : clipDuration(*p);
    // With a frame player the target lies ten frames before the duration: 9.6 s for a 10 s clip at
    // 25 frames per second. The clamp below holds a clip shorter than ten frames at 0.
    if (p->videoFramePlayer())
        target -= 10.0 * frameDuration();
    target = std::max(0.0, target);
    p->updatePlaybackLocationToTimeStamp(target, !directionalKeyPressed_, [](bool) {});
    controls_->playbackSlider()->setDoubleValue(target);
}

void PXPTransportController::stepTimingSlider(int direction)
{
    auto p = player();
    if (!p)
        return;
    PXPPlaybackSlider* slider = controls_->playbackSlider();
    auto framePlayer = p->videoFramePlayer();
    const AVPTimeLine line = framePlayer ? framePlayer->timeLine() : AVPTimeLine();
    if (p->pauseRendering() && line.isValid()) {
        // Paused, the key moves on from the frame the picture stands at or is going to: the slider
        // follows steps and seeks only at the next interface tick.
        const uint64_t from = line.frameAtSeconds(pausedLocation(*framePlayer));
        // Counting in whole frames keeps rounding errors from adding up while a key repeats. The
        // numbers are unsigned, so a step back from frame 0 stays at 0 instead of wrapping round.
        const uint64_t to = direction < 0 ? (from > 0 ? from - 1 : 0) : from + 1;
        slider->setDoubleValue(std::min(line.secondsOfFrame(to), clipDuration(*p)));
    } else {
        // While playing, or without a valid time line, the slider's own value is the starting
        // point.
        slider->setDoubleValue(slider->doubleValue() + direction * frameDuration());
    }
    // Passing false treats the step like a drag that has not ended; eventFilter moves the audio
    // when the key comes up.
    timingSliderClicked(false);
}

void PXPTransportController::timingSliderClicked(bool mouseUp)
{
    if (auto p = player())
        p->updatePlaybackLocationToTimeStamp(controls_->playbackSlider()->doubleValue(), mouseUp,
                                             [](bool) {});
}

void PXPTransportController::toggleLoopPlayback()
{
    setLoopPlayback(!loopPlayback_);
}

void PXPTransportController::setLoopPlayback(bool loop)
{
    // Only the flag and the panel change here; the player is not told.
    loopPlayback_ = loop;
    controls_->setLooping(loop);
}

void PXPTransportController::muteAudio()
{
    // The slider goes to 0 as well, and the former level is not kept.
    updateAllAudioTracksToVolumeLevel(0.0);
}

void PXPTransportController::increaseAudioLevel()
{
    updateAllAudioTracksToVolumeLevel(
            PXPVolumeLevels::increasedLevel(static_cast<float>(controls_->volumeSlider()->doubleValue())));
}

void PXPTransportController::decreaseAudioLevel()
{
    updateAllAudioTracksToVolumeLevel(
            PXPVolumeLevels::decreasedLevel(static_cast<float>(controls_->volumeSlider()->doubleValue())));
}

void PXPTransportController::audioSliderValueChanged()
{
    updateAllAudioTracksToVolumeLevel(static_cast<float>(controls_->volumeSlider()->doubleValue()));
}

void PXPTransportController::updateAllAudioTracksToVolumeLevel(double level)
{
    auto p = player();
    if (!p)
        return;
    // Muting, the level steps and the slider all pass through here, so one clamp gives the player,
    // the slider and the icon the same level.
    level = PXPVolumeLevels::clampedLevel(level);
    p->setAudioVolume(level);
    controls_->volumeSlider()->setDoubleValue(static_cast<float>(level));
    refreshVolumeIcon(level);
}

void PXPTransportController::refreshVolumeIcon(double level)
{
    const QString name = QString::fromLatin1(PXPVolumeLevels::imageNameForAudioVolumeLevel(level));
    QLabel* icon = controls_->volumeLevelImageView();
    icon->setProperty("imageName", name);
    // An icon label without a size yet gets an 18 by 18 picture, as an empty size would give
    // nothing to draw into.
    icon->setPixmap(PXPImageLibrary::imageNamed(name, icon->size().isEmpty() ? QSize(18, 18) : icon->size()));
}

void PXPTransportController::monitorKeyPressActions()
{
    directionalKeyPressed_ = false;
    directionalKeyReleased_ = false;
    // Calling this again does not make the filter run twice: Qt moves a filter that is already
    // installed instead of adding it again.
    qApp->installEventFilter(this);
}

bool PXPTransportController::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the arrow keys on their way to the controls; the events go on unchanged.
    if (event->type() == QEvent::KeyPress && isArrowKey(static_cast<QKeyEvent*>(event))) {
        directionalKeyPressed_ = true;
        directionalKeyReleased_ = false;
    } else if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
        // A filter on the application sees one key event at several objects, such as the window
        // and then the widget. Only delivery to a widget counts, and clearing the pressed flag
        // below makes later deliveries of the same release do nothing.
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key can send releases marked as auto-repeat; taking those for the real one would
        // move the audio at every repeat.
        if (isArrowKey(key) && !key->isAutoRepeat() && directionalKeyPressed_) {
            if (auto p = player())
                p->updateAudioPlaybackLocationToTimeStamp(controls_->playbackSlider()->doubleValue());
            directionalKeyReleased_ = true;
            directionalKeyPressed_ = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PXPTransportController::updateInterfaceToMatchPlayback()
{
    auto p = player();
    if (!p)
        return;
    const bool paused = p->pauseRendering();
    // The button follows play asked for: while play waits for frames it already offers to pause.
    controls_->setPaused(!p->playRequested());
    // Done before the early returns below, so that the position keeps being followed while the
    // user drags the slider or holds a key.
    if (!p->videoFramePlayer())
        followPositionWithoutVideo(*p, paused);
    // Here the user leads: writing the playback position now would pull the slider away from the
    // mouse or the key.
    if (controls_->playbackSlider()->isSliderDown() || directionalKeyPressed_)
        return;
    if (!paused) {
        controls_->playbackSlider()->setDoubleValue(currentPosition());
        return;
    }
    // Paused, the slider stands where the picture does (the frame on screen, or where a seek is
    // taking it), so that an arrow-key step moves on from the frame the user sees.
    if (auto framePlayer = p->videoFramePlayer())
        controls_->playbackSlider()->setDoubleValue(pausedLocation(*framePlayer));
}

double PXPTransportController::currentPosition() const
{
    auto p = player();
    if (!p)
        return 0;
    if (auto framePlayer = p->videoFramePlayer())
        return framePlayer->presentationTimeAtHostTime(hostTimeNs());
    return positionWithoutVideo_;
}

void PXPTransportController::followPositionWithoutVideo(const AVPCompositionPlayer& player, bool paused)
{
    const int64_t now = static_cast<int64_t>(hostTimeNs());
    // Another player means another clip: the position goes back to 0, and the player's present
    // location counts as already seen, so it is not taken for a seek. The weak pointer locks to
    // null once the old player is gone, so a new one at the same address is still told apart.
    if (followedPlayer_.lock().get() != &player) {
        followedPlayer_ = loader_.compositionPlayer();
        positionWithoutVideo_ = 0;
        lastSeenLocation_ = player.playbackLocation();
    }
    // A seek (or step) moves the recorded location: the position starts again from there.
    if (player.playbackLocation() != lastSeenLocation_) {
        lastSeenLocation_ = player.playbackLocation();
        positionWithoutVideo_ = lastSeenLocation_;
    } else if (!paused && lastTickNs_ > 0) {
        // Playing adds the host time since the last tick, so 100,000,000 ns add 0.1 s. Before the
        // first tick lastTickNs_ is 0 and there is no interval to add.
        positionWithoutVideo_ += static_cast<double>(now - lastTickNs_) / 1e9;
    }
    // clipDuration is never below 0, so the bounds are in order; a clip of length 0 stays at 0.
    positionWithoutVideo_ = std::clamp(positionWithoutVideo_, 0.0, clipDuration(player));
    // Recorded on paused ticks too, or the length of a pause would be added when play goes on.
    lastTickNs_ = now;
    // The frame number is cut down, not rounded: at 25 per second, 1.99 s is 49.75 and is reported
    // as frame 49.
    if (frameReportWithoutVideo_)
        frameReportWithoutVideo_(static_cast<uint64_t>(positionWithoutVideo_ * kFramesPerSecondWithoutVideo),
                                 kPXPFrameRateWithoutVideo);
}

double PXPTransportController::clipDuration(const AVPCompositionPlayer& player)
{
    auto primary = player.primaryTrackPlayer();
    // A primary player whose duration is 0 counts as having none, and the tracks decide: lengths
    // of 8 s and 10.5 s give 10.5. With no tracks the result is 0.
    if (primary && primary->playbackDuration() > 0)
        return primary->playbackDuration();
    double longest = 0;
    for (const auto& asset : player.playbackAVMAssets())
        for (const auto& track : asset->tracks())
            longest = std::max(longest, AVMTimeRangeSecondsRepresented(track->naturalTimeRange()));
    return longest;
}

} // namespace pellix
