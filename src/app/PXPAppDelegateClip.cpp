// A configured clip wired to the windows, the transport and the time display; snapshots.
#include "app/PXPAppDelegate.h"

#include "app/PXPClipLoader.h"
#include "app/PXPFrameReports.h"
#include "app/PXPPlaybackItem.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPPlaybackWindows.h"
#include "app/PXPSnapshotFile.h"
#include "app/PXPTimeDisplayController.h"
#include "app/PXPTransportController.h"
#include "base/GlobalQueue.h"
#include "base/MainQueue.h"
#include "media/io/AVMAssetTrackIOPipeline.h"
#include "formats/HDFMetadataKeys.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageBitmap.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPVideoFramePlayer.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "playback/view/AVPOpenGLView.h"
#include "playback/view/VideoFrameMailbox.h"
#include "util/fs/DesktopFiles.h"

namespace pellix {

// The activity is kept through a weak pointer, so remembering it does not extend the life of the
// queue: once its other owners let go, locking the member gives null. A player without a decode
// activity leaves the member as it was.
void PXPAppDelegate::rememberDecodeActivity(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    if (auto activity = player->videoDecodeActivity()) {
        decodeActivity_ = activity;
    }
}

// Runs twice for a clip whose picture is shown ahead, first from showPictureAhead and again from
// playbackMechanismsConfigured. Both calls read the render delegate from the view at that moment.
// A player that has no frame player is left alone.
void PXPAppDelegate::giveViewTheFramePlayer(const std::shared_ptr<AVPCompositionPlayer>& player)
{
    if (auto framePlayer = player->videoFramePlayer())
        framePlayer->setVideoFrameRenderDelegate(std::static_pointer_cast<AVPVideoFrameRenderDelegate>(
                windows_->openGLView()->renderDelegate()));
}

void PXPAppDelegate::showPictureAhead(const std::shared_ptr<AVPCompositionPlayer>& player,
                                      const PXPPlaybackItem& item)
{
    // The view's render delegate goes in before the window is asked to show the picture, so a
    // frame rendered from then on already has somewhere to go.
    giveViewTheFramePlayer(player);
    windows_->showClipPicture(player, item);
}

void PXPAppDelegate::playbackMechanismsConfigured(const std::shared_ptr<AVPCompositionPlayer>& player,
                                                  const PXPPlaybackItem& item, const ErrorStatus& status)
{
    // A failed status and a null player end the same way. The return comes before any delegate,
    // loop setting or time display is changed, so a failed load leaves them as they were.
    if (!status || !player) {
        // The reason has been logged where it arose (one line per failed load).
        windows_->showCouldNotPlayAlert();
        return;
    }
    rememberDecodeActivity(player);
    giveViewTheFramePlayer(player);
    if (auto framePlayer = player->videoFramePlayer()) {
        framePlayer->setTimecodeDelegate(frameReports_);
        framePlayer->setBufferingDelegate(frameReports_);
    }
    // The native display type is set before the initial playback is established below. An item
    // that names no type leaves the time display's current one in place.
    if (auto type = item.timeDisplayType())
        establishNativeTimeStampDisplayType(*type);
    transport_->setLoopPlayback(item.loops());
    windows_->showConfiguredClip(player, item);
    // Both branches establish the initial playback; only the one with metadata can also give the
    // window its title.
    if (!item.metadata.empty())
        videoLoadedWithMetadata(item.metadata);
    else
        establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary());
    // A loaded clip plays; when its first frames are not decoded yet, the frame player pauses
    // for buffering and asks for play again once they are.
    player->playMediaAtNormalForwardRate();
    // Comes after the play call, so the controls are matched to a clip that has already been told
    // to play.
    updateInterfaceToMatchPlayback();
}

void PXPAppDelegate::videoLoadedWithMetadata(const Dictionary& metadata)
{
    establishInitialPlaybackForLoadedVideoWithMetadata(metadata);
    // The title is the last path component: /clips/A001.mov gives "A001.mov". Without a file URL
    // in the metadata, or without an active window, the old title stays.
    if (auto file = metadata.path(kHDFMediaMetadataFileURL); file && windows_->activeWindow())
        windows_->setActiveWindowTitle(file->filename().string());
}

void PXPAppDelegate::establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary metadata)
{
    // The player may be null, in which case the time display gets a null video player. The last
    // argument is read from the loader's current item, so the loader must hold the new item before
    // this is called.
    const auto player = compositionPlayer();
    timeDisplay_->establishInitialPlaybackForLoadedVideoWithMetadata(
            std::move(metadata), player ? player->videoPlayerProtocol() : nullptr,
            loader_->currentItem().colorTransformer != nullptr);
}

void PXPAppDelegate::takeSnapshotOfCurrentFrame()
{
    const auto player = compositionPlayer();
    std::shared_ptr<AVPVideoPlayerProtocol> video = player ? player->videoPlayerProtocol() : nullptr;
    if (!video)
        return;
    // Title and time text are read before the work moves to the background. They describe the
    // moment of the request, though the image is retrieved later, and no window is touched off
    // this thread.
    const std::string title = windows_->window()->windowTitle().toStdString();
    const std::string timeText = frameTimeStampValue();
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    // The closure shares ownership of the video player, so a reload cannot destroy it before the
    // image has been asked for. The delegate itself is held only weakly and may go away meanwhile.
    GlobalQueue::shared().async([weakSelf, video, title, timeText] {
        video->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
                [weakSelf, title, timeText](std::shared_ptr<AVMImage> image) {
                    const auto png = AVMImageBitmap::pngDataWithImage(image);
                    const auto name =
                            PXPSnapshotFile::fileName(title, timeText, std::chrono::system_clock::now());
                    // Success ends silently. A picture that could not be turned into PNG and a
                    // file that could not be written both fall through to the one alert, which is
                    // posted to the main thread because it is a widget.
                    if (png && DesktopFiles::writeNewFile(DesktopFiles::desktopFolder(), name, *png))
                        return;
                    MainQueue::async([weakSelf] {
                        if (auto self = weakSelf.lock())
                            self->windows_->showSnapshotFailedAlert();
                    });
                });
    });
}

void PXPAppDelegate::observeSnapshotFailures()
{
    // The delegate must already be owned by a shared_ptr here, so this cannot run from the
    // constructor: the weak pointer would be empty and no alert would ever appear. Being weak, it
    // also keeps the stored subscription from holding the delegate alive.
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    snapshotFailedObserver_ = NotificationCenter::defaultCenter().addObserver(
            kAVPSnapshotFailedMessage, nullptr, [weakSelf](const Notification&) {
                MainQueue::async([weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->windows_->showSnapshotFailedAlert();
                });
            });
}

} // namespace pellix
