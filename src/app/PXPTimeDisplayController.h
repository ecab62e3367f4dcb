// The time display of the transport panel: frame reports turned into text on the "timecode
// queue" with the clip's time-code manager, the time-display pop-up, and the per-clip set-up of
// the manager and the metadata window from the clip's metadata.
#pragma once

#include "app/PXPTimeDisplay.h"
#include "base/Dictionary.h"
#include "base/Guarded.h"
#include "media/time/AVMVideoFrameRate.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <string>

class QComboBox;
class QLabel;

namespace pellix {

class AVMTimeCodeManager;
class AVPVideoPlayerProtocol;
class PXPMetadataWindowController;
class SerialQueue;

class PXPTimeDisplayController : public std::enable_shared_from_this<PXPTimeDisplayController> {
public:
    // The label shows the text, the pop-up the display type; the metadata window gets each clip's rows.
    PXPTimeDisplayController(QLabel* label, QComboBox* popUp, PXPMetadataWindowController* metadataWindow);

    // Any thread: queues a display update and returns at once.
    void asynchronuslyUpdateVideoFrameRenderedAtFrameNumber(uint64_t frameNumber,
                                                            AVMVideoFrameRate playbackRate);
    // The pop-up entry the user chose; redisplays the last frame with its type.
    void selectTimeStampIndex(uint64_t index);
    void timecodeDisplayMenuSelectionOccured();
    AVMTimeDisplayType preferredTimeStampDisplayType() const;
    void establishNativeTimeStampDisplayType(AVMTimeDisplayType type);
    // Builds the clip's manager (matching the video player's drop-frame bit to the metadata) and
    // feeds the metadata window; `video` may be null (a clip without video).
    void
    establishInitialPlaybackForLoadedVideoWithMetadata(Dictionary metadata,
                                                       const std::shared_ptr<AVPVideoPlayerProtocol>& video,
                                                       bool hasColorTransformer);
    std::string frameTimeStampValue() const { return frameTimeStampValue_.get(); }
    uint64_t selectedTimeStampIndex() const { return selectedTimeStampIndex_.load(); }
    // Waits until every queued update has been shown.
    void drain();

private:
    struct LastReport {
        uint64_t frameNumber = 0;
        AVMVideoFrameRate rate = kAVMFrameRateGlobal;
        std::shared_ptr<AVMTimeCodeManager> manager;
    };
    void setFrameTimeStampValue(std::string text);

    QPointer<QLabel> label_;
    QPointer<QComboBox> popUp_;
    PXPMetadataWindowController* metadataWindow_;
    std::shared_ptr<SerialQueue> timecodeDisplayQueue_;
    std::atomic<uint64_t> selectedTimeStampIndex_{0};
    std::atomic<uint64_t> nativeDisplayTypeForLoadedVideo_{2};
    PXPTimeDisplay timeDisplay_; // touched only on the timecode queue
    Guarded<LastReport> lastReport_;
    Guarded<std::string> frameTimeStampValue_;
    Guarded<Dictionary> mediaMetadata_;
};

} // namespace pellix
