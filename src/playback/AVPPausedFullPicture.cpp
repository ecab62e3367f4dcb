/*
 * Runs a second, full-size decode for a frame at most once per claim: askFor claims it, decode
 * works on the serial queue and hands its result to the caller's replace, and replacedBy moves the
 * claim to the new picture.
 */
#include "playback/AVPPausedFullPicture.h"

#include "media/io/AVMAssetTrackReader.h"
#include "media/model/AVMVideoMediaFrame.h"

namespace pellix {

bool AVPPausedFullPicture::askFor(const FrameRef& shown)
{
    MutexLock lock(mutex_);
    // The weak reference keeps no frame alive.
    if (askedFor_.lock() == shown) {
        return false;
    }
    askedFor_ = shown;
    return true;
}

void AVPPausedFullPicture::replacedBy(const FrameRef& full)
{
    MutexLock lock(mutex_);
    askedFor_ = full;
}

void AVPPausedFullPicture::decode(const FrameRef& shown, std::shared_ptr<AVMAssetTrackReader> reader,
                                  StillShown stillShown, Replace replace) const
{
    queue_->async([shown, reader = std::move(reader), stillShown = std::move(stillShown),
                   replace = std::move(replace)] {
        if (!stillShown(shown)) {
            return; // moved on before its turn
        }
        const auto full = std::dynamic_pointer_cast<AVMVideoMediaFrame>(reader->fullSizeFrameFor(*shown));
        // Asked again because the player may have moved on during the decode; a null result leaves
        // the smaller picture standing.
        if (full && stillShown(shown)) {
            replace(shown, full); // shown by the next refresh, where the smaller picture stood
        }
    });
}

} // namespace pellix
