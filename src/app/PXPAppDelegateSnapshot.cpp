// Snapshots: the frame on screen saved as a PNG file in the user's Desktop folder.
#include "app/PXPAppDelegate.h"

#include "app/PXPFrameBitmap.h"
#include "app/PXPPlaybackWindow.h"
#include "app/PXPSnapshotFile.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "media/image/AVMImage.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <QMessageBox>

namespace pellix {

namespace {

// The PNG bytes of the frame, or nothing.
std::optional<std::vector<uint8_t>> pngDataForImage(const std::shared_ptr<AVMImage>& image)
{
    if (!image)
        return std::nullopt;
    const auto bitmap = PXPFrameBitmap::bitmapImageRepWithImage(*image);
    if (!bitmap)
        return std::nullopt;
    const auto tiff = bitmap->TIFFRepresentation();
    return tiff ? AVMImage::pngDataFromTiffData(*tiff) : std::nullopt;
}

} // namespace

void PXPAppDelegate::takeSnapshotOfCurrentFrame()
{
    std::shared_ptr<AVPVideoPlayerProtocol> video = compositionPlayer_ ? compositionPlayer_->videoPlayerProtocol() : nullptr;
    if (!video)
        return;
    const std::string title = window_->windowTitle().toStdString();
    const std::string timeText = frameTimeStampValue();
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    GlobalQueue::shared().async([weakSelf, video, title, timeText] {
        video->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
            [weakSelf, title, timeText](std::shared_ptr<AVMImage> image) {
                const auto png = pngDataForImage(image);
                const bool saved =
                    png && PXPSnapshotFile::writeNewFile(
                               PXPSnapshotFile::desktopFolder(),
                               PXPSnapshotFile::fileName(title, timeText, std::chrono::system_clock::now()), *png);
                if (saved)
                    return;
                MainQueue::async([weakSelf] {
                    if (auto self = weakSelf.lock())
                        self->showSnapshotFailedAlert();
                });
            });
    });
}

void PXPAppDelegate::showSnapshotFailedAlert()
{
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Snapshot Failed"),
                                  QStringLiteral("Pellix failed to retrieve the requested snapshot.  Please try again."),
                                  QMessageBox::Ok);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("snapshotFailedAlert"));
    alert->show();
}

} // namespace pellix
