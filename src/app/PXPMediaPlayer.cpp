/*
 * Works out the time display of the frame on screen, reports it to the coordination delegate and
 * saves snapshots named after it. A display request is queued on the serial queue, where
 * displayForFrame makes a frame number or a text, and the delegate hears of it only when it
 * differs from the last one reported. That record is touched on this queue alone and so has no
 * lock, whereas path, picture size and delegate are copied in and out under the mutex. Queued jobs
 * hold the player weakly and do nothing once it is gone.
 */
#include "app/PXPMediaPlayer.h"

#include "app/PXPSnapshotFile.h"
#include "base/GlobalQueue.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "media/image/AVMImageBitmap.h"
#include "media/time/AVMFrameRate.h"
#include "media/timecode/AVMTimeCode.h"
#include "media/timecode/AVMTimeCodeManager.h"
#include "playback/AVPPlaybackConstants.h"
#include "util/fs/DesktopFiles.h"

namespace pellix {

namespace {

// These flags are set in the rate value itself; displayForFrame uses them to force one way of
// counting.
constexpr uint64_t kNonDropBit = 0x4000;
constexpr uint64_t kDropFrameBit = 0x2000;

} // namespace

PXPMediaPlayer::PXPMediaPlayer() : tcFrameNumberUpdateQueue_(SerialQueue::make("tc frame queue")) {}

PXPMediaPlayer::~PXPMediaPlayer() = default;

void PXPMediaPlayer::loadVideoFileAtURLForFFmpegPlayback(const std::filesystem::path&,
                                                         const std::vector<std::filesystem::path>&,
                                                         LoadCompletion completion)
{
    // Calling an empty std::function throws, so a caller may pass none. The answer comes on the
    // caller's thread, before this returns.
    if (completion)
        completion(false);
}

void PXPMediaPlayer::asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageCompletion completion)
{
    if (completion)
        completion(nullptr);
}

void PXPMediaPlayer::saveSnapshotOfShownFrame()
{
    const auto delegate = mediaCoordinationDelegate();
    // Display and title are worked out here, before the job is queued, so the file name tells the
    // moment of the request. Type 4 stands in when no delegate is set, the same fallback
    // PXPMediaPlayers uses without a hook.
    const Display display = displayForFrame(currentlyRenderedVideoFrame(),
                                            delegate ? delegate->preferredTimeStampDisplayType() : 4);
    const std::string timeText = display.isFrameNumber ? std::to_string(display.frameNumber) : display.text;
    const std::string title = mediaFileURL().filename().string();
    std::weak_ptr<PXPMediaPlayer> weak = weak_from_this();
    GlobalQueue::shared().async([weak, title, timeText] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(
                [title, timeText, object = self.get()](std::shared_ptr<AVMImage> image) {
                    const auto png = AVMImageBitmap::pngDataWithImage(image);
                    const auto name =
                            PXPSnapshotFile::fileName(title, timeText, std::chrono::system_clock::now());
                    // Only an encoded picture that was also written counts as success; a failure
                    // of either step ends in the same log line and notification.
                    if (png && DesktopFiles::writeNewFile(DesktopFiles::desktopFolder(), name, *png))
                        return;
                    logLine("Snapshot Failed: the frame on screen could not be saved");
                    NotificationCenter::defaultCenter().post(kAVPSnapshotFailedMessage, object);
                });
    });
}

// Frame numbers need no rate, so those types return first. The text types return a zero text while
// the rate is still 0, instead of converting with it.
PXPMediaPlayer::Display PXPMediaPlayer::displayForFrame(uint64_t frame, AVMTimeDisplayType type) const
{
    const uint64_t absolute = frame + timecodeFrameOffset();
    if (type == kFrameCount)
        return {true, frame, {}};
    if (type == kAbsoluteFrame)
        return {true, absolute, {}};
    if (type == kElapsedTime) {
        // Elapsed time uses the full rate and the plain frame even in half-step playback, and its
        // text leaves out the frames field.
        const AVMVideoFrameRate rate = videoFrameRate();
        if (rate == 0)
            return {false, 0, "00:00:00"};
        const auto word = AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRateHalfStepFrameValue(
                frame, rate, false);
        return {false, 0,
                AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(word, rate, false)};
    }
    const bool halfStep = halfStepTimecodePlayback();
    AVMVideoFrameRate rate = halfStep ? halfStepVideoFrameRate() : videoFrameRate();
    // This test must come before the flags are changed: with a flag set, an unknown rate would no
    // longer be 0.
    if (rate == 0)
        return {false, 0, "00:00:00:00"};
    if (type == kNonDropTimecode) {
        // Both flags are changed together so that they never contradict each other. The rate is a
        // local copy, so the player's own rate stays as it was; other types keep the flags the
        // rate came with.
        AVMFrameRate::turnOnBitIndicator(kNonDropBit, &rate);
        AVMFrameRate::turnOffBitIndicator(kDropFrameBit, &rate);
    } else if (type == kDropFrameTimecode) {
        AVMFrameRate::turnOnBitIndicator(kDropFrameBit, &rate);
        AVMFrameRate::turnOffBitIndicator(kNonDropBit, &rate);
    }
    // In half-step playback two frames share one timecode. With offset 10, frames 100 and 101
    // become 110 and 111, and both halve to 55.
    const uint64_t number = halfStep ? absolute >> 1 : absolute;
    const auto word =
            AVMTimeCode::bcdTimecodeFromVideoFrameNumberVideoFrameRateHalfStepFrameValue(number, rate, false);
    return {false, 0,
            AVMTimeCode::textualTimecodeFromBCDTimecodeVideoFrameRateIncludeFrames(word, rate, true)};
}

void PXPMediaPlayer::asynchronuslyUpdateVideoFrameNumberAndTimecodeDisplay()
{
    std::weak_ptr<PXPMediaPlayer> weak = weak_from_this();
    tcFrameNumberUpdateQueue_->async([weak] {
        const auto self = weak.lock();
        // Without a delegate the record is left alone, so the first request after one is set is
        // still reported.
        const auto delegate = self ? self->mediaCoordinationDelegate() : nullptr;
        if (!delegate)
            return;
        const AVMTimeDisplayType type = delegate->preferredTimeStampDisplayType();
        const uint64_t frame = self->currentlyRenderedVideoFrame();
        // The same frame of another clip (or of the same clip at other rates) shows otherwise.
        const Display display = self->displayForFrame(frame, type);
        const Display& last = self->lastDisplay_;
        if (frame == self->lastDisplayedFrame_ && type == self->lastDisplayedType_ &&
            display.isFrameNumber == last.isFrameNumber && display.frameNumber == last.frameNumber &&
            display.text == last.text)
            return;
        self->lastDisplayedFrame_ = frame;
        self->lastDisplayedType_ = type;
        self->lastDisplay_ = display;
        if (display.isFrameNumber)
            delegate->frameNumberOfMostRecentleyPlayedFrame(display.frameNumber);
        else
            delegate->timecodeStringForMostRecentlyPlayedFrame(display.text);
    });
}

// Two requests around this call behave differently: one queued before it is compared with the old
// record, one queued after it is reported.
void PXPMediaPlayer::forgetLastDisplay()
{
    std::weak_ptr<PXPMediaPlayer> weak = weak_from_this();
    tcFrameNumberUpdateQueue_->async([weak] {
        if (const auto self = weak.lock()) {
            // No real frame or type is expected to equal kNoFrame, so the comparison fails and
            // lastDisplay_ need not be cleared.
            self->lastDisplayedFrame_ = kNoFrame;
            self->lastDisplayedType_ = kNoFrame;
        }
    });
}

Size PXPMediaPlayer::videoDimensions() const
{
    // Copied whole under the lock, so width and height come from the same call of the setter.
    std::lock_guard lock(mutex_);
    return videoDimensions_;
}

void PXPMediaPlayer::setVideoDimensions(Size size)
{
    std::lock_guard lock(mutex_);
    videoDimensions_ = size;
}

std::filesystem::path PXPMediaPlayer::mediaFileURL() const
{
    std::lock_guard lock(mutex_);
    return mediaFileURL_;
}

void PXPMediaPlayer::setMediaFileURL(std::filesystem::path url)
{
    std::lock_guard lock(mutex_);
    mediaFileURL_ = std::move(url);
}

std::shared_ptr<PXPMediaCoordinationDelegate> PXPMediaPlayer::mediaCoordinationDelegate() const
{
    std::lock_guard lock(mutex_);
    // The caller gets a shared pointer, which keeps the delegate alive while it is used, or null
    // once the delegate is gone.
    return mediaCoordinationDelegate_.lock();
}

void PXPMediaPlayer::setMediaCoordinationDelegate(std::weak_ptr<PXPMediaCoordinationDelegate> delegate)
{
    std::lock_guard lock(mutex_);
    mediaCoordinationDelegate_ = std::move(delegate);
}

} // namespace pellix
