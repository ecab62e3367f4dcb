/*
 * Turns frame reports into time text on a serial queue and posts that text to the label. A frame
 * report, a pop-up choice and a newly loaded clip all lead to the same queued update. That update
 * reads the display type when it runs and takes the time-code manager from the shared last report,
 * which is why the last frame can be shown again after either changes.
 */
#include "app/PXPTimeDisplayController.h"

#include "app/ui/PXPMetadataWindowController.h"
#include "base/SerialQueue.h"
#include "playback/AVPVideoPlayerProtocol.h"

#include <QComboBox>
#include <QLabel>

namespace pellix {

PXPTimeDisplayController::PXPTimeDisplayController(QLabel* label, QComboBox* popUp,
                                                   PXPMetadataWindowController* metadataWindow)
    : label_(label), popUp_(popUp), metadataWindow_(metadataWindow),
      timecodeDisplayQueue_(SerialQueue::make("timecode queue"))
{
}

void PXPTimeDisplayController::asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(
        uint64_t frameNumber, AVMVideoFrameRate playbackRate)
{
    // The block holds a weak reference, so a waiting update does not keep the controller alive.
    // The object must be owned by a shared_ptr, or the lock fails and no text is made.
    std::weak_ptr<PXPTimeDisplayController> weakSelf = weak_from_this();
    timecodeDisplayQueue_->async([weakSelf, frameNumber, playbackRate] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The copied shared_ptr keeps the manager alive while the text is made, even if a new clip
        // replaces it meanwhile.
        const auto manager = self->lastReport_.with([&](LastReport& last) {
            last.frameNumber = frameNumber;
            last.rate = playbackRate;
            return last.manager;
        });
        auto text = self->timeDisplay_.textForFrame(frameNumber, playbackRate,
                                                    self->preferredTimeStampDisplayType(), manager.get());
        if (text)
            self->setFrameTimeStampValue(std::move(*text));
    });
}

void PXPTimeDisplayController::setFrameTimeStampValue(std::string text)
{
    frameTimeStampValue_.set(text);
    QPointer<QLabel> label = label_;
    QMetaObject::invokeMethod(
            label,
            [label, text = QString::fromStdString(text)] {
                // This runs later from the event loop, when the label may already be gone.
                if (label)
                    label->setText(text);
            },
            Qt::QueuedConnection);
}

void PXPTimeDisplayController::selectTimeStampIndex(uint64_t index)
{
    // Stored before the update is queued, because the queued block reads the index when it runs.
    selectedTimeStampIndex_ = index;
    timecodeDisplayMenuSelectionOccured();
}

void PXPTimeDisplayController::timecodeDisplayMenuSelectionOccured()
{
    // Before the first report this repeats frame 0 at the default rate.
    const LastReport last = lastReport_.get();
    asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(last.frameNumber, last.rate);
}

AVMTimeDisplayType PXPTimeDisplayController::preferredTimeStampDisplayType() const
{
    return PXPTimeDisplay::displayTypeForIndex(selectedTimeStampIndex_.load());
}

void PXPTimeDisplayController::establishNativeTimeStampDisplayType(AVMTimeDisplayType type)
{
    nativeDisplayTypeForLoadedVideo_ = type;
    const uint64_t index = PXPTimeDisplay::indexForDisplayType(type);
    selectedTimeStampIndex_ = index;
    if (popUp_) {
        // Without the blocker, setting the index from code would send the same signals as a choice
        // by the user.
        const QSignalBlocker quiet(popUp_.data());
        popUp_->setCurrentIndex(static_cast<int>(index));
    }
}

void PXPTimeDisplayController::establishInitialPlaybackForLoadedVideoWithMetadata(
        Dictionary metadata, const std::shared_ptr<AVPVideoPlayerProtocol>& video, bool hasColorTransformer)
{
    const AVMVideoFrameRate rate = video ? video->videoFrameRate() : kPXPFrameRateWithoutVideo;
    PXPClipTiming timing = PXPTimeDisplay::prepareClipTiming(metadata, rate, hasColorTransformer);
    if (video && timing.videoFrameRate != rate)
        video->setVideoFrameRate(timing.videoFrameRate);
    // Only the manager changes; frame number and rate stay those of the last report.
    lastReport_.with([&](LastReport& last) { last.manager = std::move(timing.timecodeManager); });
    mediaMetadata_.set(metadata);
    metadataWindow_->loadMetadataDictionary(metadata);
    // The frame on screen is shown again with the new clip's time-code manager.
    timecodeDisplayMenuSelectionOccured();
}

void PXPTimeDisplayController::drain()
{
    timecodeDisplayQueue_->sync([] {});
}

} // namespace pellix
