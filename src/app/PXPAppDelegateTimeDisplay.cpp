// The time display: frame reports turned into text on the "timecode queue", the pop-up, and the
// per-clip time-code manager.
#include "app/PXPAppDelegate.h"

#include "app/PXPPlaybackWindow.h"
#include "app/ui/PXPPlaybackControllerView.h"
#include "app/ui/PXPPlaybackSlider.h"
#include "app/ui/PXPTimingPopUpButton.h"
#include "app/ui/PXPMetadataWindowController.h"
#include "formats/HDFMetadataKeys.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/composition/AVPCompositionPlayer.h"

#include <QComboBox>
#include <QLabel>

namespace pellix {

// Turns frame reports into time text on timecodeDisplayQueue_ and passes the text to the label in
// the window. Each report also records its frame number and rate, so a new display type or a new
// clip can run the last frame through the same path again. timeMutex_ guards what the queue and
// the main thread share: the last frame, the text and the time-code manager.
void PXPAppDelegate::asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                                        AVMVideoFrameRate playbackRate)
{
    std::weak_ptr<PXPAppDelegate> weakSelf = weak_from_this();
    timecodeDisplayQueue_->async([weakSelf, frameNumber, playbackRate] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // The manager is copied under the lock and used after it is released. A clip loaded
        // meanwhile can swap the member, but this copy keeps the manager alive until the text is
        // made.
        std::shared_ptr<AVMTimeCodeManager> manager;
        {
            std::lock_guard lock(self->timeMutex_);
            self->tsLastVideoFrameRate_ = playbackRate;
            self->tsLastFrameNumber_ = frameNumber;
            manager = self->timecodeManager_;
        }
        auto text = self->timeDisplay_.textForFrame(frameNumber, playbackRate,
                                                    self->preferredTimeStampDisplayType(), manager.get());
        // Without a text for the frame, the former one stays on show.
        if (text)
            self->setFrameTimeStampValue(std::move(*text));
    });
}

void PXPAppDelegate::setFrameTimeStampValue(std::string text)
{
    {
        std::lock_guard lock(timeMutex_);
        frameTimeStampValue_ = text;
    }
    // This runs on the timecode queue, so the label is set by a call queued to its own thread. The
    // guarded pointer turns null if the label is deleted before then.
    QPointer<QLabel> label = controls()->timeDisplay();
    QMetaObject::invokeMethod(
            label,
            [label, text = QString::fromStdString(text)] {
                if (label)
                    label->setText(text);
            },
            Qt::QueuedConnection);
}

std::string PXPAppDelegate::frameTimeStampValue() const
{
    std::lock_guard lock(timeMutex_);
    return frameTimeStampValue_;
}

// Shows the last frame again in the selected format, which matters while paused, when no new
// report would bring it. The selection is read from selectedTimeStampIndex_, not from the pop-up,
// so the index must be stored before this is called.
void PXPAppDelegate::timecodeDisplayMenuSelectionOccured()
{
    uint64_t frame = 0;
    AVMVideoFrameRate rate = 0;
    {
        std::lock_guard lock(timeMutex_);
        frame = tsLastFrameNumber_;
        rate = tsLastVideoFrameRate_;
    }
    asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(frame, rate);
}

AVMTimeDisplayType PXPAppDelegate::preferredTimeStampDisplayType() const
{
    return PXPTimeDisplay::displayTypeForIndex(selectedTimeStampIndex_.load());
}

void PXPAppDelegate::establishNativeTimeStampDisplayType(AVMTimeDisplayType type)
{
    nativeDisplayTypeForLoadedVideo_ = type;
    const uint64_t index = PXPTimeDisplay::indexForDisplayType(type);
    selectedTimeStampIndex_ = index;
    QComboBox* popUp = controls()->timingPopUp();
    // Blocks the pop-up's signals, so setting the clip's native type does not pass for a choice by
    // the user.
    const QSignalBlocker quiet(popUp);
    popUp->setCurrentIndex(static_cast<int>(index));
}

void PXPAppDelegate::videoLoadedWithMetadata(const Dictionary& metadata)
{
    establishInitialPlaybackForLoadedVideoWithMetadata(metadata);
    if (auto file = metadata.path(kHDFMediaMetadataFileURL); file && activeWindow_)
        activeWindow_->setWindowTitle(QString::fromStdString(file->filename().string()));
}

} // namespace pellix

namespace pellix {

void PXPAppDelegate::establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary metadata)
{
    auto video = compositionPlayer_ ? compositionPlayer_->videoPlayerProtocol() : nullptr;
    const AVMVideoFrameRate rate = video ? video->videoFrameRate() : 0;
    PXPClipTiming timing = PXPTimeDisplay::prepareClipTiming(metadata, rate, colorTransformer_ != nullptr);
    // Written back only when the clip timing differs from the player's rate; without a player the
    // rate goes in as 0.
    if (video && timing.videoFrameRate != rate)
        video->setVideoFrameRate(timing.videoFrameRate);
    {
        // Manager and metadata change under one lock, so a reader that takes it does not find one
        // clip's manager beside another's metadata.
        std::lock_guard lock(timeMutex_);
        timecodeManager_ = std::move(timing.timecodeManager);
        mediaMetadata_ = metadata;
    }
    metadataWindowController_->loadMetadataDictionary(metadata);
    // The frame on screen is shown again with the new clip's time-code manager.
    timecodeDisplayMenuSelectionOccured();
}

} // namespace pellix
