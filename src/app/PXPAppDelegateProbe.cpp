// The test probe's view of the player (only built when PELLIX_TEST_PROBE=1): what the windows
// show, and the controls a test may use.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackWindow.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QToolButton>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace pellix {

namespace {

// A checksum of the picture on screen, coarse enough to ignore scaling noise.
qulonglong pictureChecksum(AVPOpenGLView* view)
{
    // Zero stands for no visible picture.
    if (!view || !view->isVisible())
        return 0;
    // scaled() ignores the aspect ratio by default, so a window of any shape comes down to the
    // same 32 by 18 grid of 576 pixels.
    const QImage image = view->grabFramebuffer().scaled(32, 18).convertToFormat(QImage::Format_Grayscale8);
    qulonglong sum = 1469598103934665603ull;
    // Only the upper four bits of a grey level count: 0x93 and 0x9A both enter as 0x90, though
    // 0x9F and 0xA0 still differ. The multiplication wraps at 64 bits and makes the order of the
    // pixels matter, so the same greys in other places give another sum.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum = (sum ^ (image.pixel(x, y) & 0xF0)) * 1099511628211ull;
    return sum;
}

} // namespace

// Keys that depend on a video view, a composition player or a frame player are left out of the map
// when there is none, so a test must check that they exist before reading them.
QVariantMap PXPAppDelegate::testState() const
{
    QVariantMap state;
    state.insert(QStringLiteral("published"), published_);
    state.insert(QStringLiteral("windowVisible"), window_->isVisible());
    state.insert(QStringLiteral("windowTitle"), window_->windowTitle());
    state.insert(QStringLiteral("windowWidth"), window_->width());
    state.insert(QStringLiteral("windowHeight"), window_->height());
    state.insert(QStringLiteral("chromeHeight"), window_->chromeHeight());
    if (QWidget* view = window_->videoView()) {
        state.insert(QStringLiteral("videoWidth"), view->width());
        state.insert(QStringLiteral("videoHeight"), view->height());
    }
    // timeText is the stored value and timeLabel what the label shows. The label is set by a
    // queued call, so it can lag behind for a moment.
    state.insert(QStringLiteral("timeText"), QString::fromStdString(frameTimeStampValue()));
    state.insert(QStringLiteral("timeLabel"), controls()->timeDisplay()->text());
    state.insert(QStringLiteral("timeDisplayIndex"), static_cast<qulonglong>(selectedTimeStampIndex_.load()));
    state.insert(QStringLiteral("loop"), loopPlayback_);
    state.insert(QStringLiteral("directionalKeyPressed"), directionalKeyPressed_);
    state.insert(QStringLiteral("sliderSeconds"), controls()->playbackSlider()->doubleValue());
    state.insert(QStringLiteral("volume"), controls()->volumeSlider()->doubleValue());
    // A pixmap does not carry its name, so the name is read from the property that
    // refreshVolumeIcon sets beside it.
    state.insert(QStringLiteral("volumeIcon"),
                 controls()->volumeLevelImageView()->property("imageName").toString());
    // -1 means that no clip has got as far as choosing a route.
    state.insert(QStringLiteral("route"), lastRoute_ ? static_cast<int>(*lastRoute_) : -1);
    QStringList itemKeys;
    // Only the keys of the clip's options are reported, not their values.
    for (const auto& [key, value] : decodeOptions_)
        itemKeys << QString::fromStdString(key);
    state.insert(QStringLiteral("itemKeys"), itemKeys);
    QStringList alerts;
    // Finds message boxes among the top-level widgets, such as the one showSnapshotFailedAlert
    // opens, and reports each visible one as title, bar and text.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            alerts << box->windowTitle() + QLatin1Char('|') + box->text();
    state.insert(QStringLiteral("alerts"), alerts);
    if (compositionPlayer_) {
        state.insert(QStringLiteral("paused"), compositionPlayer_->pauseRendering());
        state.insert(QStringLiteral("location"), compositionPlayer_->playbackLocation());
        state.insert(QStringLiteral("audioPlayers"),
                     static_cast<int>(compositionPlayer_->audioTrackPlayers().size()));
        // location comes from the composition player and frameLocation from its frame player, so a
        // test can compare the two.
        if (auto frames = compositionPlayer_->videoFramePlayer()) {
            state.insert(QStringLiteral("duration"), frames->playbackDuration());
            state.insert(QStringLiteral("frameLocation"), frames->playbackLocation());
            state.insert(QStringLiteral("videoFrameRate"), static_cast<qulonglong>(frames->videoFrameRate()));
        }
    }
    state.insert(QStringLiteral("pictureChecksum"), pictureChecksum(openGLView_));
    addWindowsTestState(state);
    return state;
}

// True means the name was known, not that the control had an effect: "mute" without a player
// changes nothing and still returns true. Names not listed go to performWindowsTestControl, whose
// answer is returned. Buttons are clicked rather than their actions called, so the signal
// connections are exercised as well.
bool PXPAppDelegate::performTestControl(const QString& control, double value)
{
    const auto is = [&control](const char* name) { return control == QLatin1String(name); };
    PXPPlaybackSlider* slider = controls()->playbackSlider();
    // A pointer event on the timing slider at the place of a time.
    const auto pointer = [slider](QEvent::Type type, double seconds) {
        // Maps a time to a place along the slider: with a range of 0 to 10 s and a width of 400,
        // 2.5 s lands at x 100. Times outside the range go to the nearer end, and an empty range
        // goes to the left edge instead of dividing by zero.
        const double span = slider->doubleMaximum() - slider->doubleMinimum();
        const double fraction = span > 0 ? (seconds - slider->doubleMinimum()) / span : 0.0;
        const QPointF at(std::clamp(fraction, 0.0, 1.0) * slider->width(), slider->height() / 2.0);
        // Qt's buttons argument gives the state after the event, so a release carries no button
        // while a press or move has the left one held.
        QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event can live on the stack and its effects
        // are in place for the next control.
        QCoreApplication::sendEvent(slider, &event);
    };
    if (is("playPause"))
        controls()->playPauseButton()->click();
    else if (is("stepForward"))
        controls()->stepForwardButton()->click();
    else if (is("stepBack"))
        controls()->stepBackButton()->click();
    else if (is("firstFrame"))
        controls()->firstFrameButton()->click();
    else if (is("lastFrame"))
        controls()->lastFrameButton()->click();
    else if (is("loop"))
        controls()->loopButton()->click();
    else if (is("mute"))
        muteAudio();
    else if (is("volumeUp"))
        increaseAudioLevel();
    else if (is("volumeDown"))
        decreaseAudioLevel();
    else if (is("volume"))
        updateAllAudioTracksToVolumeLevel(value);
    else if (is("timeDisplayIndex"))
        controls()->timingPopUp()->setCurrentIndex(static_cast<int>(value));
    else if (is("scrubPress"))
        pointer(QEvent::MouseButtonPress, value);
    else if (is("scrubMove"))
        pointer(QEvent::MouseMove, value);
    else if (is("scrubRelease"))
        pointer(QEvent::MouseButtonRelease, value);
    else if (is("keyPress") || is("keyRelease")) {
        // The value picks a key by its place: 0 is Left, 3 is Down, 4 is Space. Fractions are cut
        // off and values outside are clamped, so 7 also means Space and the array is never
        // overrun.
        static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Space};
        const auto index = static_cast<size_t>(std::clamp(value, 0.0, 4.0));
        // Sent to the window, the event passes the application's event filter first, so an arrow
        // key sets or clears directionalKeyPressed_ once monitorKeyPressActions has run. It is not
        // marked as auto-repeat, so a release counts as a real one.
        QKeyEvent event(is("keyPress") ? QEvent::KeyPress : QEvent::KeyRelease, keys[index], Qt::NoModifier);
        QCoreApplication::sendEvent(window_, &event);
    } else if (is("halfSize"))
        sizePlaybackWindowToHalfSize();
    else if (is("fitScreen"))
        sizePlaybackWindowToFitScreen();
    else if (is("actualSize"))
        sizePlaybackWindowToActualSize();
    else if (is("closeWindow"))
        window_->close();
    else
        return performWindowsTestControl(control, value);
    return true;
}

} // namespace pellix
