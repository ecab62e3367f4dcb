// What the test probe sees of the application's own media players, and the controls it may use.
#include "app/PXPMediaPlayers.h"

#include "app/PXPApplePlayer.h"
#include "app/PXPApplePlayerView.h"
#include "app/PXPFramePlayer.h"
#include "app/PXPProbePicture.h"
#include "playback/audio/AVPAudioPlayer.h"
#include "playback/view/AVPOpenGLView.h"

#include <QAction>
#include <QImage>
#include <QSlider>
#include <QStringList>

namespace pellix {

namespace {

// The picture the view draws, drawn afresh for the probe; null without one.
QImage shownPicture(AVPOpenGLView* view)
{
    // A hidden view or one without a frame gives a null image, which centreLuma reports as -1, so
    // a test can tell no picture from a black one.
    if (!view || !view->isVisible() || !view->cachedVideoFrame())
        return {};
    return view->grabFramebuffer();
}

// The grey level at the centre of the picture; -1 without one.
int centreLuma(const QImage& image)
{
    // qGray weighs the channels as (11 r + 16 g + 5 b) / 32, so pure red of 255 reads 87, not 255.
    // Halving the size stays in range even for a picture one pixel wide.
    return image.isNull() ? -1 : qGray(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace

// Reads widgets and may draw the view, so it belongs on the GUI thread. Without an active player
// the map holds just an empty mediaPlayer entry, and the other keys are absent.
QVariantMap PXPMediaPlayers::probeState(bool withPicture) const
{
    QVariantMap state;
    // The null test matters: before awakeFromNib both pointers are null and would compare equal.
    const bool platform =
            activePlayer_ && activePlayer_ == std::static_pointer_cast<PXPMediaPlayer>(applePlayer_);
    state.insert(QStringLiteral("mediaPlayer"),
                 activePlayer_ ? (platform ? QStringLiteral("platform") : QStringLiteral("frame"))
                               : QString());
    if (!activePlayer_)
        return state;
    state.insert(QStringLiteral("mediaLoaded"), loaded_.get());
    state.insert(QStringLiteral("mediaLoadFailed"), loadFailed_.get());
    // The text last passed to showText, whereas mediaLabel is what the window displays. They can
    // differ until the queued job has updated the label.
    state.insert(QStringLiteral("mediaText"), QString::fromStdString(shownText_.get()));
    state.insert(QStringLiteral("mediaLabel"), activeWindow_ ? activeWindow_->text() : QString());
    state.insert(QStringLiteral("mediaFrame"),
                 static_cast<qulonglong>(activePlayer_->currentlyRenderedVideoFrame()));
    state.insert(QStringLiteral("mediaPaused"), activePlayer_->pauseRendering());
    state.insert(QStringLiteral("mediaWindowVisible"), activeWindow_ && activeWindow_->isVisible());
    state.insert(QStringLiteral("mediaWindowTitle"),
                 activeWindow_ ? activeWindow_->windowTitle() : QString());
    state.insert(QStringLiteral("mediaWidth"), activePlayer_->videoDimensions().width);
    state.insert(QStringLiteral("mediaTimecodeOffset"),
                 static_cast<qulonglong>(activePlayer_->timecodeFrameOffset()));
    // The platform view wraps its GL view, while the frame window holds one directly. Both are
    // QPointers and turn null when the window destroys its widget, hence the checks below.
    AVPOpenGLView* view = platform ? (appleView_ ? appleView_->openGLView() : nullptr) : frameView_.data();
    // Where a test finds the picture on the screen itself.
    state.insert(QStringLiteral("mediaVideoWindowId"),
                 static_cast<qulonglong>(view && view->isVisible() ? view->surfaceWindowId() : 0));
    if (withPicture) {
        // One grab serves both readings, so luma and colours describe the same picture. Drawing it
        // again costs time, which is why the caller has to ask for it.
        const QImage picture = shownPicture(view);
        state.insert(QStringLiteral("mediaPictureLuma"), centreLuma(picture));
        state.insert(QStringLiteral("mediaPictureColors"), probePictureColors(picture));
    }
    if (activeWindow_) {
        state.insert(QStringLiteral("mediaSliderValue"), activeWindow_->slider()->value());
        state.insert(QStringLiteral("mediaSliderMaximum"), activeWindow_->slider()->maximum());
    }
    // Rate and audible tracks are given for the platform player only; a test must not expect those
    // keys from the frame player.
    if (platform) {
        state.insert(QStringLiteral("mediaTracks"), static_cast<int>(applePlayer_->numberOfAudioTracks()));
        QStringList enabled;
        for (size_t index : applePlayer_->enabledAudioTrackIndexes())
            enabled.append(QString::number(index));
        state.insert(QStringLiteral("mediaAudibleTracks"), enabled);
        // The pair may be null, for which the rate reads as 0.
        const auto pair = applePlayer_->videoAVPair();
        state.insert(QStringLiteral("mediaRate"), pair ? double(pair->player()->rate()) : 0.0);
        // The location counts units of the clip's time scale: 1500 units at 600 per second make
        // 2.5 seconds. A time scale of 0 yields 0.0 instead of a division by zero.
        state.insert(QStringLiteral("mediaSeconds"), applePlayer_->cachedTimescale() > 0
                                                             ? double(applePlayer_->playerLocation()) /
                                                                       double(applePlayer_->cachedTimescale())
                                                             : 0.0);
    } else {
        state.insert(QStringLiteral("mediaTracks"), static_cast<int>(framePlayer_->numberOfAudioTracks()));
        state.insert(QStringLiteral("mediaSeconds"), framePlayer_->playbackLocation());
    }
    return state;
}

// True means the name was accepted, not that anything happened. Without an active player every
// name starting with "media" returns true, even an unknown one; with a player, unknown names reach
// triggerWindowAction and return false.
bool PXPMediaPlayers::performProbeControl(const QString& control, double value)
{
    const auto is = [&control](const char* name) { return control == QLatin1String(name); };
    if (!control.startsWith(QLatin1String("media")))
        return false;
    if (!activePlayer_)
        return true;
    // Most controls go through the base class's virtual methods. mediaSeekSeconds is tested twice
    // because each player has its own method for seeking by seconds, so the order matters: the
    // second test catches whatever is not the platform player.
    if (is("mediaPlayPause"))
        activePlayer_->togglePlayPause();
    else if (is("mediaStepForward"))
        activePlayer_->advanceToNextFrame();
    else if (is("mediaStepBack"))
        activePlayer_->retreatToPreviousFrame();
    else if (is("mediaFirstFrame"))
        activePlayer_->seekToInitialFrame();
    else if (is("mediaSeekSeconds") &&
             activePlayer_ == std::static_pointer_cast<PXPMediaPlayer>(applePlayer_))
        applePlayer_->updateCurrentTimeToSeconds(value);
    else if (is("mediaSeekSeconds"))
        framePlayer_->resetPlaybackPointToLocationInSeconds(value);
    else if (is("mediaSlider"))
        dragSliderTo(int(value));
    else
        return triggerWindowAction(control);
    return true;
}

void PXPMediaPlayers::dragSliderTo(int frame)
{
    if (!activeWindow_)
        return;
    // As the mouse does: press, move, release.
    QSlider* slider = activeWindow_->slider();
    // Qt emits sliderMoved from setValue only while the slider is down, so the press has to come
    // first; otherwise just valueChanged would follow.
    slider->setSliderDown(true);
    // Qt limits the value to the slider's range, so a frame past the end lands on the maximum. If
    // the slider already stands there, no move is signalled, only the press and release.
    slider->setValue(frame);
    slider->setSliderDown(false);
}

bool PXPMediaPlayers::triggerWindowAction(const QString& control)
{
    // The second strings are the keys for actionNamed and must match the window's action names. A
    // mismatch is easily missed, because the control still returns true.
    static const std::pair<const char*, const char*> actions[] = {
            {"mediaFastForward", "Fast Forward"},
            {"mediaRewind", "Rewind"},
            {"mediaSnapshot", "Take Snapshot"},
    };
    for (const auto& [name, text] : actions) {
        if (control != QLatin1String(name))
            continue;
        if (QAction* action = activeWindow_ ? activeWindow_->actionNamed(QString::fromLatin1(text)) : nullptr)
            action->trigger();
        return true;
    }
    return false;
}

} // namespace pellix
