// The composition player of the current clip: made, configured and wired to the window; the
// window's opening size and the sizing and aspect-ratio actions.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackItem.h"
#include "app/ui/PXPAudioWindowController.h"
#include "app/PXPPlaybackWindow.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "app/ui/PXPPlaybackWindowTitleBarView.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "color/CCFColorTransformer.h"
#include "formats/HDFMetadataKeys.h"
#include "formats/digital/HDFRawImageSequenceUtility.h"
#include "media/io/AVMOptionKeys.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/audio/AVPAudioChannelPlayer.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/VideoFrameMailbox.h"

#include <QAction>
#include <QGuiApplication>
#include <QToolButton>
#include <QScreen>

#include <algorithm>
#include <map>
#include <set>

namespace pellix {

namespace {

// Turns a clip's option dictionary into a composition player and a window that shows it.
// loadPlayersForPlaybackItems stores the player and the options and picks a route, and
// configurePlayer starts the configure call for that route. The outcome comes back over the main
// queue to playbackMechanismsConfigured, which wires the frame player to the view, opens the
// window, adds the audio rows and starts play. Those later steps read compositionPlayer_ and
// decodeOptions_, so both must be set before configuring starts. The sizing actions compute a
// frame with PXPWindowSizing or sizeForAspectRatio and apply it through setActiveWindowFrame.
AVPCompositionPlayer::URLList pathsOf(const Value* list)
{
    AVPCompositionPlayer::URLList paths;
    // A missing value, or one that is not a list, gives no paths. Entries without a path are left
    // out, so the result can be shorter than the list.
    if (const List* entries = list ? list->list() : nullptr)
        for (const Value& entry : *entries)
            if (auto path = entry.path())
                paths.push_back(*path);
    return paths;
}

} // namespace

// When no player can be made, the load ends before anything is touched and the former clip keeps
// its player, rows and options.
void PXPAppDelegate::loadPlayersForPlaybackItems(const Dictionary& item)
{
    auto player = AVPCompositionPlayer::unconfiguredPlayer();
    if (!player)
        return;
    loopPlayback_ = item.boolValue(kAVMLoopPlaybackKey, false);
    if (const Dictionary* metadata = item.dictionary(kPXPMetadataKey))
        if (auto dimensions = metadata->size(kHDFMediaMetadataDimensions)) {
            // naturalDimensions_ feeds the opening size and the default aspect title.
            // playbackDimensions_ starts out equal, but changeTheAspectRatio rewrites it and the
            // sizing actions prefer it.
            naturalDimensions_ = *dimensions;
            playbackDimensions_ = *dimensions;
        }
    // Stored before configuring starts, since playbackMechanismsConfigured compares the reported
    // player with this member and drops the result of any other.
    compositionPlayer_ = player;
    // The rows of the clip this load replaces held its channel players: they go with it.
    audioWindowController_->removeAllTrackRepresentations();
    // Without the key the player keeps its own GPU setting; a missing key is not taken as false.
    if (const Value* gpu = item.find(kAVMUseGPUAccelerationKey))
        player->setUseGPU(gpu->boolValue());
    // Held paused while it is configured; the play call in playbackMechanismsConfigured sets it
    // going.
    player->forcePause();
    // The completion carries only success or failure, so the title, metadata, time display and
    // sizing of the clip are read from this copy afterwards.
    decodeOptions_ = item;
    player->setExternalConfigurationOptions(item);
    // The objects behind get() are held by temporaries that last until the end of this statement,
    // so configureRoute can count on the raw pointers only during the call.
    const PXPConfigureRoute route = PXPPlayerChoice::configureRoute(
            item.object<HDFUtility>(kPXPPlaybackUtilityKey).get(),
            item.object<HDFUtility>(kPXPMediaUtilityKey).get(), item.contains(kAVMColorTransformerKey));
    // Kept for testState, which reports it as a number.
    lastRoute_ = route;
    configurePlayer(route, item);
}

// Each route ends in the same completion, so success and failure are handled in one place
// whichever reader is used.
void PXPAppDelegate::configurePlayer(PXPConfigureRoute route, const Dictionary& item)
{
    const std::shared_ptr<AVPCompositionPlayer> player = compositionPlayer_;
    // Weak pointers keep a pending configure from holding the delegate or a replaced player alive.
    // If either is gone when the result arrives, the result is dropped.
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    std::weak_ptr<AVPCompositionPlayer> weakPlayer = player;
    auto completion = [weakSelf, weakPlayer](bool success) {
        // The handling touches widgets, so it is moved to the main queue whatever thread the
        // configure call reports on.
        MainQueue::async([weakSelf, weakPlayer, success] {
            auto self = weakSelf.lock();
            auto configured = weakPlayer.lock();
            if (self && configured)
                self->playbackMechanismsConfigured(configured, success);
        });
    };
    // A clip without a video URL goes on with an empty path; it is left to the configure call to
    // accept or refuse it.
    const auto video = item.path(kPXPVideoURLKey).value_or(std::filesystem::path());
    const auto audio = pathsOf(item.find(kPXPAudioURLsKey));
    const auto transformer = item.object<CCFColorTransformer>(kAVMColorTransformerKey);
    switch (route) {
    case PXPConfigureRoute::ArriRawVolume:
        player->asynchronuslyConfigurePlayerForArriRawVolue(video, audio, transformer, item, completion);
        break;
    case PXPConfigureRoute::CinemaDNGVolume:
        player->asynchronuslyConfigurePlayerForAdobeCinemaDNGVolume(video, audio, transformer, item,
                                                                    completion);
        break;
    case PXPConfigureRoute::ImageVolume:
        // No image volume is built for the folder yet; the configure call reports failure.
        player->asynchronuslyConfigurePlayerForImageVolume(nullptr, transformer, item, completion);
        break;
    case PXPConfigureRoute::UnsupportedImageSequence:
        logf("no player reads the frame folder {}", video.string());
        // Reported through the shared completion, so an unsupported folder ends in the same alert
        // as a configure call that failed.
        completion(false);
        break;
    case PXPConfigureRoute::REDFile:
        player->asynchronuslyConfigurePlayerForREDFile(video, audio, transformer, item, completion);
        break;
    case PXPConfigureRoute::PlatformReader:
        player->asynchronuslyConfigurePlayerForAVPlayableMediaFileAtURL(video, audio, transformer,
                                                                        completion);
        break;
    case PXPConfigureRoute::MultiMedia:
        player->asynchronuslyConfigurePlayerForMultiMediaFileAtURL(video, audio, transformer, completion);
        break;
    }
}

void PXPAppDelegate::playbackMechanismsConfigured(const std::shared_ptr<AVPCompositionPlayer>& player,
                                                  bool success)
{
    if (player != compositionPlayer_)
        return; // a later load has replaced it
    if (!success) {
        showCouldNotPlayAlert();
        return;
    }
    auto framePlayer = player->videoFramePlayer();
    if (!framePlayer)
        return;
    // Delegates and data source are set before tiePlaybackToView and the play call, so the first
    // frames already have their receivers.
    framePlayer->setVideoFrameRenderDelegate(
            std::static_pointer_cast<AVPVideoFrameRenderDelegate>(openGLView_->renderDelegate()));
    framePlayer->setTimecodeDelegate(std::static_pointer_cast<AVPVideoTimecodeDelegate>(shared_from_this()));
    framePlayer->setBufferingDelegate(
            std::static_pointer_cast<AVPVideoBufferingDelegate>(shared_from_this()));
    openGLView_->setVideoDataSource(framePlayer);
    // The slider counts in seconds from 0 to the clip's duration, which lets timingSliderClicked
    // pass its value on as a time stamp without converting it.
    controls()->playbackSlider()->setDoubleRange(0.0, framePlayer->playbackDuration());
    controls()->playbackSlider()->setDoubleValue(0);
    configureAndOpenPlaybackWindow();

    // A first title from the video URL; videoLoadedWithMetadata replaces it when the metadata
    // names a file of its own.
    if (auto video = decodeOptions_.path(kPXPVideoURLKey))
        window_->setWindowTitle(QString::fromStdString(video->filename().string()));
    framePlayer->tiePlaybackToView(openGLView_);
    activeWindow_ = window_;
    addAudioTrackRows();
    // Missing or empty metadata still goes through the second call, so the time-code manager and
    // the metadata window of the former clip are replaced too.
    if (const Dictionary* metadata = decodeOptions_.dictionary(kPXPMetadataKey);
        metadata && !metadata->empty())
        videoLoadedWithMetadata(*metadata);
    else
        establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary());
    // A loaded clip plays; when its first frames are not decoded yet, the frame player pauses
    // for buffering and asks for play again once they are.
    player->playMediaAtNormalForwardRate();
    // Comes after the play call because it reads the paused state to set the play button.
    updateInterfaceToMatchPlayback();
}

void PXPAppDelegate::addAudioTrackRows()
{
    // Channel players gather under their track number; any other audio player is a track of
    // its own under its place in the list.
    std::map<uint64_t, std::vector<std::shared_ptr<AVPAudioPlayer>>> tracks;
    const auto players = compositionPlayer_->audioTrackPlayers();
    for (size_t i = 0; i < players.size(); ++i) {
        // An entry that is no audio player is skipped but still uses up its place: with one at 0,
        // a plain audio player at 1 gets key 1 and is shown as track 2.
        auto audio = std::dynamic_pointer_cast<AVPAudioPlayer>(players[i]);
        if (!audio)
            continue;
        const auto channel = std::dynamic_pointer_cast<AVPAudioChannelPlayer>(audio);
        tracks[channel ? channel->trackNumber() : i].push_back(audio);
    }
    // The map runs in ascending track order. Two channel players of track 0 and one of track 1
    // give track 1 with indexes {0, 1} and track 2 with {0}; the shown number is the key plus one.
    for (auto& [track, trackPlayers] : tracks) {
        std::set<size_t> all;
        for (size_t i = 0; i < trackPlayers.size(); ++i)
            all.insert(i);
        audioWindowController_->addTrackRepresentationForAudioTrackNumber(track + 1, std::move(trackPlayers),
                                                                          all);
    }
}

Size PXPAppDelegate::screenSize() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // geometry() covers the whole primary screen, task bar included, in device-independent pixels.
    const QRect frame = screen->geometry();
    return {static_cast<double>(frame.width()), static_cast<double>(frame.height())};
}

Size PXPAppDelegate::videoSize() const
{
    // The changed dimensions come first, so a chosen aspect ratio carries over into half, fitted
    // and actual size.
    if (playbackDimensions_)
        return *playbackDimensions_;
    auto framePlayer = compositionPlayer_ ? compositionPlayer_->videoFramePlayer() : nullptr;
    return framePlayer ? framePlayer->videoDimensions() : Size{};
}

PXPWindowFrame PXPAppDelegate::scaleSizeToFitTheScreen(Size size) const
{
    return PXPWindowSizing(screenSize()).scaleSizeToFitTheScreen(size);
}

// Frames measure y from the bottom of the screen up to the window's lower edge, while Qt measures
// from the top down. On a screen 1080 high, a window at y 100 with height 500 gives 1080 - 100 -
// 500 = 480.
PXPWindowFrame PXPAppDelegate::activeWindowFrame() const
{
    if (!activeWindow_)
        return {};
    const QRect g = activeWindow_->geometry();
    const double sh = screenSize().height;
    return {static_cast<double>(g.x()),
            sh - g.y() - g.height(),
            {static_cast<double>(g.width()), static_cast<double>(g.height())}};
}

// Undoes the flip of activeWindowFrame: y 480 with height 500 on a 1080 screen is 100 from the top
// again. Fractions are cut off and each side is at least one pixel.
void PXPAppDelegate::setActiveWindowFrame(const PXPWindowFrame& frame)
{
    QWidget* window = activeWindow_ ? activeWindow_.data() : window_;
    const double sh = screenSize().height;
    const int width = std::max(1, static_cast<int>(frame.size.width));
    const int height = std::max(1, static_cast<int>(frame.size.height));
    // Only the left and top edges are held on the screen. A frame at y 900 with height 500 on a
    // 1080 screen would start at -320 and is put at 0; the right and lower edges may pass the
    // screen's.
    const int x = std::max(0, static_cast<int>(frame.x));
    const int y = std::max(0, static_cast<int>(sh - frame.y - frame.size.height));
    window->setGeometry(x, y, width, height);
}

void PXPAppDelegate::configureAndOpenPlaybackWindow()
{
    Size video = naturalDimensions_.value_or(Size{});
    if (naturalDimensions_) {
        defaultAspectAction_->setText(
                QString::fromStdString(PXPWindowSizing::defaultAspectRatioTitle(video)));
    } else {
        auto framePlayer = compositionPlayer_ ? compositionPlayer_->videoFramePlayer() : nullptr;
        video = framePlayer ? framePlayer->videoDimensions() : Size{};
    }
    // Everything of the window that is not picture: the transport panel and the menu bar.
    const double panelHeight = window_->chromeHeight();
    const PXPWindowSizing sizing(screenSize());
    if (const Value* type = decodeOptions_.find(kAVMTimeDisplayTypeKey))
        establishNativeTimeStampDisplayType(type->unsignedIntegerValue());
    // Read from the options again, so a loop toggled while the player was being configured gives
    // way to the clip's own setting.
    loopPlayback_ = decodeOptions_.boolValue(kAVMLoopPlaybackKey, false);
    controls()->setLooping(loopPlayback_);
    const PXPWindowFrame frame =
            sizing.openingFrame(video, panelHeight, decodeOptions_.string(kAVMPlaybackSizingKey));
    activeWindow_ = window_;
    setActiveWindowFrame(frame);
    window_->setAspectRatio(QSizeF(frame.size.width, frame.size.height));
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->setFocus();
}

void PXPAppDelegate::changeTheAspectRatio(uint64_t a, uint64_t b)
{
    if (!playbackDimensions_ || a == 0 || b == 0)
        return;
    // Works from the current playback size, not the natural one, so successive changes build on
    // each other.
    playbackDimensions_ = PXPWindowSizing::sizeForAspectRatio(*playbackDimensions_, a, b);
    if (activeWindow_)
        activeWindow_->setAspectRatio(QSizeF(static_cast<double>(a), static_cast<double>(b)));
    // The frame keeps its x and y, and y is the lower edge, so the lower left corner stays put and
    // the height changes upwards, unless the top would leave the screen.
    PXPWindowFrame frame = activeWindowFrame();
    frame.size = *playbackDimensions_;
    setActiveWindowFrame(frame);
}

void PXPAppDelegate::sizePlaybackWindowToHalfSize()
{
    setActiveWindowFrame(PXPWindowSizing(screenSize()).halfSizeFrame(activeWindowFrame(), videoSize()));
}

// Unlike half and actual size, this takes no current frame: the result depends only on the screen
// and the video size.
void PXPAppDelegate::sizePlaybackWindowToFitScreen()
{
    setActiveWindowFrame(PXPWindowSizing(screenSize()).fitScreenFrame(videoSize()));
}

void PXPAppDelegate::sizePlaybackWindowToActualSize()
{
    setActiveWindowFrame(PXPWindowSizing(screenSize()).actualSizeFrame(activeWindowFrame(), videoSize()));
}

} // namespace pellix
