/*
 * Collects what the player shows into one flat map of named values, read from the objects that
 * hold them at the time of the call. state fills in the main window's fields, has addPlayerState
 * and addWindowsState add theirs, and merges in the media players' own map last. Some fields are
 * left out when their source does not exist, so a reader must test for a key before using it. The
 * picture is read back at most once for the main window, and its checksum, colours and lit area
 * all come from that one image.
 */
#include "app/PXPTestProbeAdapter.h"

#include "app/PXPClipLoader.h"
#include "app/PXPMediaPlayers.h"
#include "app/PXPPlaybackEnd.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPPlaybackWindows.h"
#include "app/PXPProbePicture.h"
#include "app/PXPTestProbe.h"
#include "app/PXPTimeDisplayController.h"
#include "app/PXPTransportController.h"
#include "app/ui/PXPAudioWindowController.h"
#include "app/ui/PXPMetadataWindowController.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "base/HostClock.h"
#include "base/RegularFile.h"
#include "media/image/AVMImage.h"
#include "media/io/AVMOptionKeys.h"
#include "media/model/AVMVideoMediaFrame.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>

namespace pellix {

namespace {

// The picture the view draws, drawn afresh for the probe; null when no view is shown.
QImage shownPicture(AVPOpenGLView* view)
{
    return view && view->isVisible() ? view->grabFramebuffer() : QImage();
}

// A checksum of the picture, coarse enough to ignore scaling noise.
qulonglong pictureChecksum(const QImage& picture)
{
    // Zero stands for "no picture", as when the view is hidden.
    if (picture.isNull())
        return 0;
    // Scaling to a fixed 32 by 18 ignores the aspect ratio, so the loop below covers 576 grey
    // pixels whatever the size of the window.
    const QImage image = picture.scaled(32, 18).convertToFormat(QImage::Format_Grayscale8);
    qulonglong sum = 1469598103934665603ull;
    // The mask keeps the upper four bits of a grey value: 0x83 and 0x8C both count as 0x80, though
    // 0x8F and 0x90 still differ. Multiplying after each XOR makes the result depend on where a
    // pixel lies, not just on which values occur. The product wraps modulo 2^64, which is well
    // defined for an unsigned type.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum = (sum ^ (image.pixel(x, y) & 0xF0)) * 1099511628211ull;
    return sum;
}

// The width and height of the lit (not black) part of the picture, along its middle row and its
// middle column: the shape the picture is shown in.
QSize litPictureArea(const QImage& image)
{
    // A default QSize is -1 by -1, so the "pictureArea" field reads "-1x-1" when there is no
    // picture.
    if (image.isNull())
        return {};
    // The mask drops the alpha byte, since an opaque black pixel is not zero as a whole.
    const auto lit = [&image](int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) != 0; };
    // Moves in from both ends to the first lit pixel and counts what lies between, dark pixels
    // included. With a size of 1920, lit from 240 to 1679, the result is 1679 - 240 + 1 = 1440. On
    // a wholly black line first runs up to last and the result is 1, not 0.
    const auto extent = [](int size, const auto& litAt) {
        int first = 0, last = size - 1;
        while (first < last && !litAt(first))
            ++first;
        while (last > first && !litAt(last))
            --last;
        return last - first + 1;
    };
    return {extent(image.width(), [&](int x) { return lit(x, image.height() / 2); }),
            extent(image.height(), [&](int y) { return lit(image.width() / 2, y); })};
}

} // namespace

// Parts holds references, so copying it copies no state: the objects behind it must outlive this
// adapter, and "published" is read at its current value on each call.
PXPTestProbeAdapter::PXPTestProbeAdapter(Parts parts, OpenAction open, std::function<void()> snapshot)
    : parts_(parts), open_(std::move(open)), snapshot_(std::move(snapshot))
{
}

std::unique_ptr<PXPTestProbe> PXPTestProbeAdapter::makeProbe()
{
    // Both callbacks capture this adapter by pointer, so the probe must not be used after the
    // adapter is gone.
    return std::make_unique<PXPTestProbe>([this](bool withPicture) { return state(withPicture); },
                                          [this](const QString& c, double v) { return perform(c, v); });
}

QVariantMap PXPTestProbeAdapter::state(bool withPicture) const
{
    QVariantMap state;
    PXPPlaybackWindow* window = parts_.windows.window();
    PXPPlaybackControllerView* controls = parts_.windows.controls();
    state.insert(QStringLiteral("published"), parts_.published);
    state.insert(QStringLiteral("windowVisible"), window->isVisible());
    state.insert(QStringLiteral("windowTitle"), window->windowTitle());
    state.insert(QStringLiteral("windowWidth"), window->width());
    state.insert(QStringLiteral("windowHeight"), window->height());
    state.insert(QStringLiteral("chromeHeight"), window->chromeHeight());
    // The transport panel within the window, and the height it asks for.
    const QRect panel(controls->mapTo(window, QPoint(0, 0)), controls->size());
    state.insert(QStringLiteral("panelX"), panel.x());
    state.insert(QStringLiteral("panelY"), panel.y());
    state.insert(QStringLiteral("panelWidth"), panel.width());
    state.insert(QStringLiteral("panelHeight"), panel.height());
    state.insert(QStringLiteral("panelWantedHeight"), controls->sizeHint().height());
    // Without a video view the two size fields are absent rather than zero.
    if (QWidget* view = window->videoView()) {
        state.insert(QStringLiteral("videoWidth"), view->width());
        state.insert(QStringLiteral("videoHeight"), view->height());
    }
    state.insert(QStringLiteral("timeText"),
                 QString::fromStdString(parts_.timeDisplay.frameTimeStampValue()));
    state.insert(QStringLiteral("timeLabel"), controls->timeDisplay()->text());
    state.insert(QStringLiteral("timeDisplayIndex"),
                 static_cast<qulonglong>(parts_.timeDisplay.selectedTimeStampIndex()));
    state.insert(QStringLiteral("loop"), parts_.transport.loopPlayback());
    state.insert(QStringLiteral("directionalKeyPressed"), parts_.transport.directionalKeyPressed());
    state.insert(QStringLiteral("sliderSeconds"), controls->playbackSlider()->doubleValue());
    state.insert(QStringLiteral("volume"), controls->volumeSlider()->doubleValue());
    state.insert(QStringLiteral("volumeIcon"),
                 controls->volumeLevelImageView()->property("imageName").toString());
    // The value -1 tells a test that no route has been recorded yet.
    const auto route = parts_.loader.lastRoute();
    state.insert(QStringLiteral("route"), route ? *route : -1);
    state.insert(QStringLiteral("loads"), static_cast<qulonglong>(parts_.loader.configuredLoads()));
    state.insert(QStringLiteral("videoReadyLoads"), static_cast<qulonglong>(parts_.loader.videoReadyLoads()));
    state.insert(QStringLiteral("clipOpens"), static_cast<qulonglong>(RegularFile::countedOpens()));
    QStringList itemKeys;
    // The item's keys: its option dictionary's, and the transformer's, which goes typed.
    for (const auto& [key, value] : parts_.loader.decodeOptions())
        itemKeys << QString::fromStdString(key);
    if (parts_.loader.currentItem().colorTransformer)
        itemKeys << QString::fromLatin1(kAVMColorTransformerKey);
    state.insert(QStringLiteral("itemKeys"), itemKeys);
    QStringList alerts;
    // topLevelWidgets also lists hidden widgets, so a message box that was closed but not
    // destroyed has to be filtered out by its visibility. An alert then reads "title|text".
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            alerts << box->windowTitle() + QLatin1Char('|') + box->text();
    state.insert(QStringLiteral("alerts"), alerts);
    addPlayerState(state);
    // The counts are read before the picture is grabbed further down, so the drawing done for this
    // very call is not yet in them.
    if (AVPOpenGLView* view = parts_.windows.openGLView()) {
        state.insert(QStringLiteral("paintedFrames"), static_cast<qulonglong>(view->paintedFrameCount()));
        state.insert(QStringLiteral("sourcePaintedFrames"),
                     static_cast<qulonglong>(view->paintedFramesOfSource()));
        state.insert(QStringLiteral("sourceFirstShownHostNs"),
                     static_cast<qlonglong>(view->firstPictureOfSourceShownAt()));
        // Where a test finds the picture on the screen itself.
        state.insert(QStringLiteral("videoWindowId"),
                     static_cast<qulonglong>(view->isVisible() ? view->surfaceWindowId() : 0));
    }
    if (withPicture) {
        // With no visible view this is a null image, and the fields are still written: checksum 0,
        // an empty colour list and an area of "-1x-1". That differs from a call without the
        // picture, where the keys are missing.
        const QImage picture = shownPicture(parts_.windows.openGLView());
        state.insert(QStringLiteral("pictureChecksum"), pictureChecksum(picture));
        state.insert(QStringLiteral("pictureColors"), probePictureColors(picture));
        const QSize area = litPictureArea(picture);
        state.insert(QStringLiteral("pictureArea"),
                     QStringLiteral("%1x%2").arg(area.width()).arg(area.height()));
    }
    addWindowsState(state);
    // Inserting a whole map replaces entries whose keys are already there, so on a shared name the
    // media players' value wins over the main window's.
    if (parts_.mediaPlayers)
        state.insert(parts_.mediaPlayers->probeState(withPicture));
    return state;
}

void PXPTestProbeAdapter::addPlayerState(QVariantMap& state) const
{
    const auto& player = parts_.loader.compositionPlayer();
    // Before a clip has a player none of the fields below exist, "paused" included.
    if (!player)
        return;
    state.insert(QStringLiteral("paused"), player->pauseRendering());
    state.insert(QStringLiteral("playRequested"), player->playRequested());
    state.insert(QStringLiteral("location"), player->playbackLocation());
    state.insert(QStringLiteral("audioPlayers"), static_cast<int>(player->audioTrackPlayers().size()));
    // A clip with video takes its duration from the frame player and reports "frameLocation"; the
    // other branch asks the transport for "position" instead. Which of these two keys is present
    // tells a test which kind of clip is loaded, and neither is there while the player has no
    // primary track player.
    if (auto frames = player->videoFramePlayer()) {
        state.insert(QStringLiteral("duration"), frames->playbackDuration());
        state.insert(QStringLiteral("frameLocation"), frames->playbackLocation());
        // A seek or step is still on its way to the picture.
        state.insert(QStringLiteral("seeking"), frames->pendingShuttleRequest() != nullptr);
        state.insert(QStringLiteral("videoFrameRate"), static_cast<qulonglong>(frames->videoFrameRate()));
        state.insert(QStringLiteral("framesShownPlaying"),
                     static_cast<qulonglong>(frames->framesShownPlaying()));
        state.insert(QStringLiteral("framesSkippedPlaying"),
                     static_cast<qulonglong>(frames->framesSkippedPlaying()));
        // The frame and its image are each tested for null, and the width is 0.0 if either is
        // missing, for instance before a first frame has been rendered.
        const auto shown = frames->lastRenderedFrame();
        const auto image = shown ? shown->coreVideoCapableImage() : nullptr;
        state.insert(QStringLiteral("shownFrameWidth"), image ? image->dimensions().width : 0.0);
        // Computed for the host time of this call, so two calls during playback need not agree
        // even if the same frame is still shown.
        state.insert(QStringLiteral("clockSeconds"), frames->presentationTimeAtHostTime(hostTimeNs()));
    } else if (player->primaryTrackPlayer()) { // configured, without video
        state.insert(QStringLiteral("duration"), PXPTransportController::clipDuration(*player));
        state.insert(QStringLiteral("position"), parts_.transport.currentPosition());
    }
}

void PXPTestProbeAdapter::addWindowsState(QVariantMap& state) const
{
    state.insert(QStringLiteral("registryKey"),
                 QString::fromStdString(parts_.end.keyForCurrentMultiplePlaybackEntry()));
    // Both controllers are used without a null test, so they must exist even while their windows
    // are hidden; the visibility fields below tell the two cases apart.
    PXPMetadataWindowController* metadata = parts_.windows.metadataWindowController();
    PXPAudioWindowController* audio = parts_.windows.audioWindowController();
    QStringList rows;
    for (const PXPMetadataPair& pair : metadata->metadataPairs())
        rows << QString::fromStdString(pair.key + "|" + pair.value);
    state.insert(QStringLiteral("metadataRows"), rows);
    state.insert(QStringLiteral("metadataTitle"), metadata->windowTitle());
    state.insert(QStringLiteral("metadataVisible"), metadata->isVisible());
    state.insert(QStringLiteral("audioWindowVisible"), audio->isVisible());
    // "Track n|1" then one "Channel i|0/1" per channel (1 = audible).
    QStringList tracks;
    // One string per track, its parts joined by commas: an enabled track whose second channel is
    // silenced gives "Track 1|1,Channel 1|1,Channel 2|0". The track's digit is its own flag and is
    // not worked out from its channels.
    for (const auto& track : audio->trackInterfaces()) {
        QStringList entry{QString::fromStdString(track->name) + (track->enabled ? "|1" : "|0")};
        // A channel without a player counts as not audible, the same as one whose player is
        // silenced.
        for (const auto& channel : track->audioChannelInterfaces)
            entry << QString::fromStdString(channel->name) +
                             (channel->channelPlayer && !channel->channelPlayer->silencePlayback() ? "|1"
                                                                                                   : "|0");
        tracks << entry.join(QLatin1Char(','));
    }
    state.insert(QStringLiteral("audioTracks"), tracks);
}

} // namespace pellix
