#include "app/PXPPlaybackWindows.h"

#include "app/PXPPlaybackItem.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPTransportController.h"
#include "app/ui/PXPAudioWindowController.h"
#include "app/ui/PXPHelpWindow.h"
#include "app/ui/PXPMetadataWindowController.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "formats/HDFMetadataKeys.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/platform/AVPAppleAudioAssetPlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"

#include <QMessageBox>

#include <map>
#include <set>

namespace pellix {

namespace {

// The clip's stated size, turned when the picture is shown turned a quarter (a phone clip
// recorded on its side): it then stands the other way round from the size the clip states.
Size turnedLikeThePicture(Size stated, Size shown)
{
    const bool oblong = shown.width > 0 && shown.height > 0 && shown.width != shown.height &&
                        stated.width != stated.height;
    if (oblong && (stated.width > stated.height) != (shown.width > shown.height))
        return {stated.height, stated.width};
    return stated;
}

QMessageBox* showAlert(const char* name, const QString& title, const QString& text)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QLatin1String(name));
    alert->show();
    return alert;
}

} // namespace

PXPPlaybackWindows::PXPPlaybackWindows() : window_(std::make_unique<PXPPlaybackWindow>())
{
    window_->setObjectName(QStringLiteral("playbackWindow"));
    openGLView_ = new AVPOpenGLView(window_.get());
    window_->setVideoView(openGLView_);
}

PXPPlaybackWindows::~PXPPlaybackWindows() = default;

void PXPPlaybackWindows::createWindows()
{
    audioWindowController_ = std::make_unique<PXPAudioWindowController>();
    metadataWindowController_ = std::make_unique<PXPMetadataWindowController>();
    loadTheHelpFile();
}

void PXPPlaybackWindows::loadTheHelpFile()
{
    helpWindow_ = std::make_unique<PXPHelpWindow>();
    helpWindow_->loadTheHelpFile();
}

void PXPPlaybackWindows::openTheHelpFile()
{
    helpWindow_->openTheHelpFile();
}

void PXPPlaybackWindows::toggleVisibilityForWindow(QWidget* window)
{
    if (window->isVisible()) {
        window->hide();
    } else {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void PXPPlaybackWindows::showCouldNotPlayAlert()
{
    alert_ = showAlert("couldNotPlayAlert", QStringLiteral("Could not play"),
                       QStringLiteral("Could not play the supplied file"));
}

void PXPPlaybackWindows::showSnapshotFailedAlert()
{
    showAlert("snapshotFailedAlert", QStringLiteral("Snapshot Failed"),
              QStringLiteral("Pellix failed to retrieve the requested snapshot.  Please try again."));
}

PXPPlaybackControllerView* PXPPlaybackWindows::controls() const
{
    return window_->controller();
}

QWidget* PXPPlaybackWindows::activeWindow() const
{
    return activeWindow_.data();
}

void PXPPlaybackWindows::showConfiguredClip(const std::shared_ptr<AVPCompositionPlayer>& player,
                                            const PXPPlaybackItem& item)
{
    showClipPicture(player, item);
    controls()->playbackSlider()->setDoubleRange(0.0, PXPTransportController::clipDuration(*player));
    controls()->playbackSlider()->setDoubleValue(0);
    configureAndOpenPlaybackWindow(player, item);
    setActiveWindowTitle(item.videoURL.filename().string());
    if (auto framePlayer = player->videoFramePlayer())
        framePlayer->tiePlaybackToView(openGLView_);
    activeWindow_ = window_.get();
    addAudioTrackRows(player);
}

void PXPPlaybackWindows::showClipPicture(const std::shared_ptr<AVPCompositionPlayer>& player,
                                         const PXPPlaybackItem& item)
{
    naturalDimensions_.reset();
    playbackDimensions_.reset();
    if (auto dimensions = item.metadata.size(kHDFMediaMetadataDimensions)) {
        naturalDimensions_ = *dimensions;
        playbackDimensions_ = *dimensions;
    }
    auto framePlayer = player->videoFramePlayer();
    if (framePlayer && playbackDimensions_) {
        playbackDimensions_ = turnedLikeThePicture(*playbackDimensions_, framePlayer->videoDimensions());
        naturalDimensions_ = playbackDimensions_;
    }
    // The picture takes the clip's stated shape (a P2 clip's 16:9 over its 1440 x 1080 pixels).
    openGLView_->setPictureShape(framePlayer ? playbackDimensions_.value_or(Size{}) : Size{});
    // Without video the view shows black: it has no source.
    openGLView_->setVideoDataSource(framePlayer);
}

void PXPPlaybackWindows::setActiveWindowTitle(const std::string& title)
{
    window_->setWindowTitle(QString::fromStdString(title));
}

void PXPPlaybackWindows::addAudioTrackRows(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    // Channel players gather under their track number; each track of a platform audio-file
    // player is a row of its own, with the track's switch; any other audio player is a track of
    // its own under its place in the list. Rows are numbered from 1 in that order.
    // The rows of the clip before held its channel players: they go with it.
    audioWindowController_->removeAllTrackRepresentations();
    constexpr uint64_t kFileTracks = uint64_t(1) << 32;
    std::map<uint64_t, std::vector<std::shared_ptr<AVPAudioPlayer>>> tracks;
    const auto players = player->audioTrackPlayers();
    for (size_t i = 0; i < players.size(); ++i) {
        auto audio = std::dynamic_pointer_cast<AVPAudioPlayer>(players[i]);
        if (!audio)
            continue;
        if (const auto file = std::dynamic_pointer_cast<AVPAppleAudioAssetPlayer>(audio)) {
            const auto switches = file->audioTracks();
            for (size_t t = 0; t < switches.size(); ++t)
                tracks[kFileTracks * (i + 1) + t].push_back(switches[t]);
            continue;
        }
        const auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(audio);
        tracks[channel ? channel->trackNumber() : i].push_back(audio);
    }
    uint64_t row = 0;
    for (auto& [track, trackPlayers] : tracks) {
        std::set<size_t> all;
        for (size_t i = 0; i < trackPlayers.size(); ++i)
            all.insert(i);
        const uint64_t number = track < kFileTracks ? track + 1 : ++row;
        row = std::max(row, number);
        audioWindowController_->addTrackRepresentationForAudioTrackNumber(number, std::move(trackPlayers),
                                                                          all);
    }
}

} // namespace pellix
