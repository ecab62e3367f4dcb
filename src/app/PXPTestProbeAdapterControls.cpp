// The controls a test may use through the probe, each done as a user would do it.
#include "app/PXPTestProbeAdapter.h"

#include "app/PXPClipLoader.h"
#include "app/PXPMediaPlayers.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPPlaybackWindows.h"
#include "app/PXPTransportController.h"
#include "app/ui/PXPAudioWindowController.h"
#include "app/ui/PXPMetadataWindowController.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace pellix {

namespace {

// Sets the check box of a table row (the row's first checkable cell), as a click would.
bool setRowChecked(QTableWidget* table, int row, bool checked)
{
    // A row outside the table gives false, which perform hands on to the probe, so the test
    // receives an error reply instead of a silent success.
    if (row < 0 || row >= table->rowCount())
        return false;
    for (int column = 0; column < table->columnCount(); ++column) {
        QTableWidgetItem* item = table->item(row, column);
        // An empty cell has no item, hence the null test; cells that cannot be checked, such as
        // plain text, are passed over.
        if (item && (item->flags() & Qt::ItemIsUserCheckable)) {
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    }
    return false;
}

// A pointer event on the timing slider at the place of a time.
void pointAtSlider(PXPPlaybackSlider* slider, QEvent::Type type, double seconds)
{
    const double span = slider->doubleMaximum() - slider->doubleMinimum();
    // An empty range would divide by zero, so it maps to the left end. With a range of 0 to 10 and
    // a slider 400 wide, 2.5 seconds gives 0.25 and x = 100; times outside the range are clamped
    // to the nearest end.
    const double fraction = span > 0 ? (seconds - slider->doubleMinimum()) / span : 0.0;
    const QPointF at(std::clamp(fraction, 0.0, 1.0) * slider->width(), slider->height() / 2.0);
    // The last button argument lists the buttons still held after the event: none on a release,
    // the left one during a press or move. A drag therefore needs press, moves and release sent in
    // that order.
    QMouseEvent event(type, at, slider->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so an event on the stack is enough and the slider has
    // reacted by the time the probe replies.
    QCoreApplication::sendEvent(slider, &event);
}

} // namespace

// Tries three places in turn: the media players, the names listed here, then
// performWindowsControl. The result is false when none of them accepts the control.
bool PXPTestProbeAdapter::perform(const QString& control, double value)
{
    const auto is = [&control](const char* name) { return control == QLatin1String(name); };
    // The media players come first, so a name they accept never reaches the main window's
    // controls.
    if (parts_.mediaPlayers && parts_.mediaPlayers->performProbeControl(control, value))
        return true;
    PXPPlaybackControllerView* controls = parts_.windows.controls();
    PXPTransportController& transport = parts_.transport;
    const auto& player = parts_.loader.compositionPlayer();
    // click() does nothing on a disabled button, yet the result is still true: it says that the
    // control is known, not that playback changed. A test has to read the state to see the effect.
    if (is("playPause"))
        controls->playPauseButton()->click();
    else if (is("stepForward"))
        controls->stepForwardButton()->click();
    else if (is("stepBack"))
        controls->stepBackButton()->click();
    else if (is("firstFrame"))
        controls->firstFrameButton()->click();
    else if (is("lastFrame"))
        controls->lastFrameButton()->click();
    else if (is("loop"))
        controls->loopButton()->click();
    else if (is("mute"))
        transport.muteAudio();
    else if (is("volumeUp"))
        transport.increaseAudioLevel();
    else if (is("volumeDown"))
        transport.decreaseAudioLevel();
    else if (is("volume"))
        transport.updateAllAudioTracksToVolumeLevel(value);
    else if (is("timeDisplayIndex"))
        controls->timingPopUp()->setCurrentIndex(static_cast<int>(value));
    else if (is("scrubPress"))
        pointAtSlider(controls->playbackSlider(), QEvent::MouseButtonPress, value);
    else if (is("scrubMove"))
        pointAtSlider(controls->playbackSlider(), QEvent::MouseMove, value);
    else if (is("scrubRelease"))
        pointAtSlider(controls->playbackSlider(), QEvent::MouseButtonRelease, value);
    else if (is("keyPress") || is("keyRelease")) {
        static const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Space};
        // The value picks the key by its whole part, 0 for left up to 4 for space, so 2.7 means
        // up. Clamping comes before the cast, as a negative number would not convert to a usable
        // index: -1 gives left and 9 gives space.
        const auto index = static_cast<size_t>(std::clamp(value, 0.0, 4.0));
        QKeyEvent event(is("keyPress") ? QEvent::KeyPress : QEvent::KeyRelease, keys[index], Qt::NoModifier);
        // Sent straight to the window, so the key arrives there whichever widget has the focus.
        QCoreApplication::sendEvent(parts_.windows.window(), &event);
    } else if (is("halfSize"))
        parts_.windows.sizePlaybackWindowToHalfSize(player);
    else if (is("fitScreen"))
        parts_.windows.sizePlaybackWindowToFitScreen(player);
    else if (is("actualSize"))
        parts_.windows.sizePlaybackWindowToActualSize(player);
    else if (is("closeWindow"))
        parts_.windows.window()->close();
    else
        return performWindowsControl(control, value);
    return true;
}

bool PXPTestProbeAdapter::performWindowsControl(const QString& control, double value)
{
    // "open:PATH" opens the item as the open panel would after the user chose it.
    if (control.startsWith(QLatin1String("open:"))) {
        // Five is the length of "open:", and the rest is taken as the path unchanged. The value is
        // ignored, and true says only that the request was passed on.
        open_(control.mid(5).toStdString());
        return true;
    }
    // The cast cuts off the fraction: 2.5 gives row 2 with 0.5 left over, which exceeds 0.25 and
    // ticks the box, while 2.0 leaves 0 and unticks it.
    const int row = static_cast<int>(value);
    PXPAudioWindowController* audio = parts_.windows.audioWindowController();
    if (control == QLatin1String("snapshot"))
        snapshot_();
    else if (control == QLatin1String("toggleAudioWindow"))
        parts_.windows.toggleVisibilityForWindow(audio);
    else if (control == QLatin1String("toggleMetadataWindow"))
        parts_.windows.toggleVisibilityForWindow(parts_.windows.metadataWindowController());
    else if (control == QLatin1String("selectTrack"))
        audio->tableAudioTracks()->setCurrentCell(row, 0);
    // The row is the value's whole part; the fraction .5 ticks the box, none unticks it.
    else if (control == QLatin1String("checkTrack"))
        return setRowChecked(audio->tableAudioTracks(), row, value - row > 0.25);
    else if (control == QLatin1String("checkChannel"))
        return setRowChecked(audio->tableAudioChannels(), row, value - row > 0.25);
    else
        return false;
    // Reached once a name has matched, whatever the action did; the two check controls return
    // earlier and report whether a box was found.
    return true;
}

} // namespace pellix
