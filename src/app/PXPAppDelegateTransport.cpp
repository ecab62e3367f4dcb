// Transport actions, the arrow-key monitor and the volume.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackWindow.h"
#include "app/PXPVolumeLevels.h"
#include "base/HostClock.h"
#include "base/MainQueue.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace pellix {

namespace {

bool isArrowKey(const QKeyEvent* event)
{
    const int key = event->key();
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

} // namespace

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
    compositionPlayer_->updatePlaybackLocationToTimeStamp(0.0, !directionalKeyPressed_, [](bool) {});
    window_->setTimingSliderSeconds(0.0);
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
    if (auto framePlayer = compositionPlayer_->videoFramePlayer()) {
        const AVMFramesPerSeconds fps = framePlayer->framesPerSeconds();
        if (fps.frames > 0)
            target -= 10.0 * static_cast<double>(fps.realSeconds) / static_cast<double>(fps.frames);
    }
    target = std::max(0.0, target);
    compositionPlayer_->updatePlaybackLocationToTimeStamp(target, !directionalKeyPressed_, [](bool) {});
    window_->setTimingSliderSeconds(target);
}

void PXPAppDelegate::timingSliderClicked(bool mouseUp)
{
    if (!compositionPlayer_)
        return;
    compositionPlayer_->updatePlaybackLocationToTimeStamp(window_->timingSliderSeconds(), mouseUp, [](bool) {});
}

void PXPAppDelegate::toggleLoopPlayback()
{
    loopPlayback_ = !loopPlayback_;
    window_->loopButton()->setChecked(loopPlayback_);
}

void PXPAppDelegate::muteAudio()
{
    updateAllAudioTracksToVolumeLevel(0.0);
}

void PXPAppDelegate::increaseAudioLevel()
{
    updateAllAudioTracksToVolumeLevel(PXPVolumeLevels::increasedLevel(static_cast<float>(
        window_->volumeSlider()->value() / static_cast<double>(window_->volumeSlider()->maximum()))));
}

void PXPAppDelegate::decreaseAudioLevel()
{
    updateAllAudioTracksToVolumeLevel(PXPVolumeLevels::decreasedLevel(static_cast<float>(
        window_->volumeSlider()->value() / static_cast<double>(window_->volumeSlider()->maximum()))));
}

void PXPAppDelegate::audioSliderValueChanged()
{
    const QSlider* slider = window_->volumeSlider();
    updateAllAudioTracksToVolumeLevel(static_cast<float>(slider->value() / static_cast<double>(slider->maximum())));
}

void PXPAppDelegate::updateAllAudioTracksToVolumeLevel(double level)
{
    if (!compositionPlayer_)
        return;
    level = PXPVolumeLevels::clampedLevel(level);
    compositionPlayer_->setAudioVolume(level);
    QSlider* slider = window_->volumeSlider();
    const QSignalBlocker quiet(slider);
    slider->setValue(static_cast<int>(std::lround(static_cast<float>(level) * slider->maximum())));
    refreshVolumeIcon(level);
}

void PXPAppDelegate::refreshVolumeIcon(double level)
{
    const QString name = QString::fromLatin1(PXPVolumeLevels::imageNameForAudioVolumeLevel(level));
    QLabel* icon = window_->volumeIcon();
    icon->setProperty("imageName", name);
    icon->setToolTip(name);
    const int bars = level == 0.0 ? 0 : level < 0.33f ? 1 : level < 0.66f ? 2 : 3;
    icon->setText(bars == 0 ? QStringLiteral("🔇") : QString(bars, QChar(0x2590)));
}

void PXPAppDelegate::bufferingHasCompleted()
{
    // Reported on the display-link thread; the player is the main thread's to drive.
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    MainQueue::async([weakSelf] {
        if (auto self = weakSelf.lock())
            self->playPausePushed();
    });
}

void PXPAppDelegate::monitorKeyPressActions()
{
    directionalKeyPressed_ = false;
    directionalKeyReleased_ = false;
    qApp->installEventFilter(this);
}

bool PXPAppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    // Watches the arrow keys on their way to the controls; the events go on unchanged.
    if (event->type() == QEvent::KeyPress && isArrowKey(static_cast<QKeyEvent*>(event))) {
        directionalKeyPressed_ = true;
        directionalKeyReleased_ = false;
    } else if (event->type() == QEvent::KeyRelease && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isArrowKey(key) && !key->isAutoRepeat() && directionalKeyPressed_) {
            if (compositionPlayer_)
                compositionPlayer_->updateAudioPlaybackLocationToTimeStamp(window_->timingSliderSeconds());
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
    window_->playPauseButton()->setText(paused ? QStringLiteral("▶") : QStringLiteral("❚❚"));
    auto framePlayer = compositionPlayer_->videoFramePlayer();
    if (!framePlayer || window_->timingSlider()->isSliderDown() || directionalKeyPressed_)
        return;
    if (!paused)
        window_->setTimingSliderSeconds(framePlayer->presentationTimeAtHostTime(hostTimeNs()));
}

} // namespace pellix
