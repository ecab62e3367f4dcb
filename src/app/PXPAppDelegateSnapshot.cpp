// Snapshots: the frame on screen saved as a PNG file in the user's Desktop folder.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackWindow.h"
#include "app/PXPSnapshotFile.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageBitmap.h"
#include "playback/AVPPlaybackConstants.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/composition/AVPCompositionPlayer.h"
#include "util/fs/DesktopFiles.h"

#include <QMessageBox>

namespace pellix {

// Fetches the current frame on a global queue, encodes it as PNG and writes it to the desktop,
// leaving the window free meanwhile. A missing image file or a failed write comes back over the
// main queue as an alert, as do failures posted through the notification center.
void PXPAppDelegate::takeSnapshotOfCurrentFrame()
{
    std::shared_ptr<AVPVideoPlayerProtocol> video =
            compositionPlayer_ ? compositionPlayer_->videoPlayerProtocol() : nullptr;
    if (!video)
        return;
    // Title and time are read before the work is queued, so the file name belongs to the moment of
    // the request.
    const std::string title = window_->windowTitle().toStdString();
    const std::string timeText = frameTimeStampValue();
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    // The video player is held strongly, so a clip replaced meanwhile can still deliver its frame;
    // the delegate is held only weakly.
    GlobalQueue::shared().async([weakSelf, video, title, timeText] {
        video->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
                [weakSelf, title, timeText](std::shared_ptr<AVMImage> image) {
                    const auto png = AVMImageBitmap::pngDataWithImage(image);
                    const bool saved =
                            png && DesktopFiles::writeNewFile(
                                           DesktopFiles::desktopFolder(),
                                           PXPSnapshotFile::fileName(title, timeText,
                                                                     std::chrono::system_clock::now()),
                                           *png);
                    if (saved)
                        return;
                    MainQueue::async([weakSelf] {
                        if (auto self = weakSelf.lock())
                            self->showSnapshotFailedAlert();
                    });
                });
    });
}

// Must run once a shared pointer owns the delegate: before that weak_from_this() is empty and each
// alert would be dropped.
void PXPAppDelegate::observeSnapshotFailures()
{
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    snapshotFailedObserver_ = NotificationCenter::defaultCenter().addObserver(
            kAVPSnapshotFailedMessage, nullptr, [weakSelf](const Notification&) {
                MainQueue::async([weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->showSnapshotFailedAlert();
                });
            });
}

void PXPAppDelegate::showSnapshotFailedAlert()
{
    auto* alert = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Snapshot Failed"),
            QStringLiteral("Pellix failed to retrieve the requested snapshot.  Please try again."),
            QMessageBox::Ok);
    // show() returns at once, so the box lives on the heap and deletes itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("snapshotFailedAlert"));
    alert->show();
}

} // namespace pellix
