// Transport actions, the arrow-key monitor and the volume.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackWindow.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "app/PXPVolumeLevels.h"
#include "base/HostClock.h"
#include "base/MainQueue.h"
#include "playback/AVPBufferedShuttleRequest.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include "app/ui/PXPImageLibrary.h"

#include <cmath>

namespace pellix {

namespace {

// Turns buttons, slider moves, arrow keys and volume changes into calls on the composition player,
// and brings the controls back in line with it. Without a player the transport and volume actions
// do nothing. Seeks go by the timing slider's seconds, and volume changes all pass through
// updateAllAudioTracksToVolumeLevel. directionalKeyPressed_, kept by the event filter, tells the
// seeks and the interface update that an arrow key is held.
double pausedLocation(const AVPVideoFramePlayer& player)
{
    if (auto request = player.waitingShuttleRequest())
        return request->timeStamp();
    if (auto request = player.pendingShuttleRequest())
        return request->timeStamp();
    return player.playbackLocation();
}

bool isArrowKey(const QKeyEvent* event)
{
    const int key = event->key();
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

// Toggles on the player's own paused state instead of a flag kept here, so it also fits pauses
// made by stepping or buffering.
void PXPAppDelegate::playPausePushed()
{
    if (!compositionPlayer_)
        return;
    if (compositionPlayer_->pauseRendering())
        compositionPlayer_->playMediaAtNormalForwardRate();
    else
        compositionPlayer_->forcePause();
    updateInterfaceToMatchPlayback();
}

void PXPAppDelegate::stepForward()
{
    if (!compositionPlayer_)
        return;
    // Paused first, so that running playback does not carry the picture past the step.
    compositionPlayer_->forcePause();
    if (auto video = compositionPlayer_->videoPlayerProtocol())
        video->stepToNextVideoFrame();
}

void PXPAppDelegate::stepBack()
{
    if (!compositionPlayer_)
        return;
    compositionPlayer_->forcePause();
    if (auto video = compositionPlayer_->videoPlayerProtocol())
        video->stepToPriorVideoFrame();
}

void PXPAppDelegate::resetPlaybackToFirstFrame()
{
    if (!compositionPlayer_)
        return;
    compositionPlayer_->forcePause();
    // The second argument is the one timingSliderClicked fills with mouseUp. It is false while an
    // arrow key is held, and the key's release then moves the audio in eventFilter.
    compositionPlayer_->updatePlaybackLocationToTimeStamp(0.0, !directionalKeyPressed_, [](bool) {});
    controls()->playbackSlider()->setDoubleValue(0.0);
}

void PXPAppDelegate::resetPlaybackToLastFrame()
{
    if (!compositionPlayer_)
        return;
    compositionPlayer_->forcePause();
    auto video = compositionPlayer_->videoPlayer();
    if (!video)
        return;
    double target = video->playbackDuration();
    // Aims ten frames before the end: at 25 frames per 1 s, a 20 s clip goes to 20 - 0.4 = 19.6 s.
    // Without a frame rate the target stays at the full duration.
    if (auto framePlayer = compositionPlayer_->videoFramePlayer()) {
        const AVMFramesPerSeconds fps = framePlayer->framesPerSeconds();
        if (fps.frames > 0)
            target -= 10.0 * static_cast<double>(fps.realSeconds) / static_cast<double>(fps.frames);
    }
    // A clip shorter than ten frames would give a negative time and goes to its start instead.
    target = std::max(0.0, target);
    compositionPlayer_->updatePlaybackLocationToTimeStamp(target, !directionalKeyPressed_, [](bool) {});
    controls()->playbackSlider()->setDoubleValue(target);
}

void PXPAppDelegate::stepTimingSlider(int direction)
{
    if (!compositionPlayer_)
        return;
    // Step length in seconds when there is no frame player or its frame count is zero.
    double frame = 0.04;
    if (auto framePlayer = compositionPlayer_->videoFramePlayer()) {
        // A frame lasts its nominal seconds: 1001/30000 s at 29.97 (the real-seconds form, 1/30 s,
        // falls short of the next frame and the step would stay where it is).
        const AVMFramesPerSeconds fps = framePlayer->framesPerSeconds();
        const uint64_t seconds = fps.nominalSeconds > 0 ? fps.nominalSeconds : fps.realSeconds;
        if (fps.frames > 0)
            frame = static_cast<double>(seconds) / static_cast<double>(fps.frames);
    }
    PXPPlaybackSlider* slider = controls()->playbackSlider();
    // The slider moves first because timingSliderClicked takes the time from it. A direction of -1
    // steps back one frame and 1 steps ahead.
    slider->setDoubleValue(slider->doubleValue() + direction * frame);
    timingSliderClicked(false);
}

void PXPAppDelegate::timingSliderClicked(bool mouseUp)
{
    if (!compositionPlayer_)
        return;
    compositionPlayer_->updatePlaybackLocationToTimeStamp(controls()->playbackSlider()->doubleValue(),
                                                          mouseUp, [](bool) {});
}

// Lasts until the next clip is loaded, which sets the loop from its own options.
void PXPAppDelegate::toggleLoopPlayback()
{
    loopPlayback_ = !loopPlayback_;
    controls()->setLooping(loopPlayback_);
}

// Sets level 0 like any other level. The former one is not stored, so a second call does not bring
// the sound back.
void PXPAppDelegate::muteAudio()
{
    updateAllAudioTracksToVolumeLevel(0.0);
}

// Steps from the level the slider shows; that matches the player because each change writes its
// level back to the slider.
void PXPAppDelegate::increaseAudioLevel()
{
    updateAllAudioTracksToVolumeLevel(
            PXPVolumeLevels::increasedLevel(static_cast<float>(controls()->volumeSlider()->doubleValue())));
}

void PXPAppDelegate::decreaseAudioLevel()
{
    updateAllAudioTracksToVolumeLevel(
            PXPVolumeLevels::decreasedLevel(static_cast<float>(controls()->volumeSlider()->doubleValue())));
}

void PXPAppDelegate::audioSliderValueChanged()
{
    updateAllAudioTracksToVolumeLevel(static_cast<float>(controls()->volumeSlider()->doubleValue()));
}

void PXPAppDelegate::updateAllAudioTracksToVolumeLevel(double level)
{
    if (!compositionPlayer_)
        return;
    // Clamped once before use, so that player, slider and icon all get the same level.
    level = PXPVolumeLevels::clampedLevel(level);
    compositionPlayer_->setAudioVolume(level);
    controls()->volumeSlider()->setDoubleValue(static_cast<float>(level));
    refreshVolumeIcon(level);
}

void PXPAppDelegate::refreshVolumeIcon(double level)
{
    const QString name = QString::fromLatin1(PXPVolumeLevels::imageNameForAudioVolumeLevel(level));
    QLabel* icon = controls()->volumeLevelImageView();
    icon->setProperty("imageName", name);
    // Before it is laid out the label may have no size, and an empty size would give no picture;
    // 18 by 18 stands in for it.
    icon->setPixmap(PXPImageLibrary::imageNamed(name, icon->size().isEmpty() ? QSize(18, 18) : icon->size()));
}

void PXPAppDelegate::bufferingHasCompleted()
{
    // Reported on the display-link thread; the player is the main thread's to drive.
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    // The call is a toggle, so it starts playback only if the player still counts as paused when
    // the queued call runs.
    MainQueue::async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->playPausePushed();
    });
}

void PXPAppDelegate::monitorKeyPressActions()
{
    directionalKeyPressed_ = false;
    directionalKeyReleased_ = false;
    // A filter on the application sees the events of each object in the main thread before the
    // object does. Installing the same filter again does not double it.
    qApp->installEventFilter(this);
}

bool PXPAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the arrow keys on their way to the controls; the events go on unchanged.
    if (event->type() == QEvent::KeyPress && isArrowKey(static_cast<QKeyEvent*>(event))) {
        directionalKeyPressed_ = true;
        directionalKeyReleased_ = false;
    } else if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
        // Auto-repeat releases of a held key are passed over, so only letting go ends the move.
        // Clearing the flag makes a second delivery of the same release, to a parent widget for
        // instance, do nothing.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isArrowKey(key) && !key->isAutoRepeat() && directionalKeyPressed_) {
            // The audio is moved once, to where the slider ended up, and not for each repeated
            // step.
            if (compositionPlayer_)
                compositionPlayer_->updateAudioPlaybackLocationToTimeStamp(
                        controls()->playbackSlider()->doubleValue());
            directionalKeyReleased_ = true;
            directionalKeyPressed_ = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PXPAppDelegate::updateInterfaceToMatchPlayback()
{
    if (!compositionPlayer_)
        return;
    const bool paused = compositionPlayer_->pauseRendering();
    controls()->setPaused(paused);
    auto framePlayer = compositionPlayer_->videoFramePlayer();
    // The play button has been updated by now, but the slider is left alone while the user drags
    // it or holds an arrow key; playback would otherwise pull it away from the chosen place.
    if (!framePlayer || controls()->playbackSlider()->isSliderDown() || directionalKeyPressed_)
        return;
    // Paused, the slider stands where the picture does (the frame on screen, or where a seek is
    // taking it), so that an arrow-key step moves on from the frame the user sees.
    controls()->playbackSlider()->setDoubleValue(
            paused ? pausedLocation(*framePlayer) : framePlayer->presentationTimeAtHostTime(hostTimeNs()));
}

} // namespace pellix
