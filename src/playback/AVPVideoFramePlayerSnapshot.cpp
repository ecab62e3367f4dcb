// Snapshots of the frame player: the frame shown saved as a PNG file in the user's Desktop folder,
// or a failure notification for the application to show.
#include "playback/AVPVideoFramePlayer.h"

#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "media/image/AVMImage.h"
#include "media/image/AVMImageBitmap.h"
#include "playback/AVPPlaybackConstants.h"
#include "util/fs/DesktopFiles.h"

#include <chrono>
#include <ctime>

namespace pellix {

namespace {

// "2026-12-10 16:32:25 +0000": the date in UTC.
std::string dateDescription(std::chrono::system_clock::time_point now)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    // The text takes 25 characters, well inside the 64; the +0000 is literal and holds only
    // because the fields are in UTC.
    const size_t length = std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

bool saveSnapShot(const std::shared_ptr<AVMImage>& image)
{
    const auto png = AVMImageBitmap::pngDataWithImage(image);
    if (!png)
        return false;
    // The name resolves to whole seconds, so two snapshots within one second ask for the same file
    // name.
    const std::string name = "Pellix Snap Shot-" + dateDescription(std::chrono::system_clock::now()) + ".png";
    return DesktopFiles::writeNewFile(DesktopFiles::desktopFolder(), name, *png).has_value();
}

} // namespace

void AVPVideoFramePlayer::takeSnapShotOfCurrentFrame()
{
    const std::weak_ptr<AVPPlayer> weakSelf = weak_from_this();
    // Only an identity for the notification, never dereferenced here, as the player may be gone by
    // then.
    const auto* object = static_cast<const AVPPlayer*>(this);
    // The frame is picked when the queued block runs, so it can be a later one than was shown at
    // the call.
    GlobalQueue::shared().async([weakSelf, object] {
        std::shared_ptr<AVMImage> image;
        // The handler runs before the call returns, so it may write to the local image; if the
        // player is gone, image stays null.
        if (auto self = std::static_pointer_cast<AVPVideoFramePlayer>(weakSelf.lock()))
            self->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
                    [&](auto shown) { image = std::move(shown); });
        if (saveSnapShot(image))
            return;
        logLine("Snapshot Failed: Pellix failed to retrieve the requested snapshot.  Please try again.");
        NotificationCenter::defaultCenter().post(kAVPSnapshotFailedMessage, object);
    });
}

} // namespace pellix
