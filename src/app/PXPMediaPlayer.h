// The common base of the application's own media players: where playback stands, the clip's
// rates, picture size and start-timecode offset, and the frame on screen, which it turns into the
// time display the coordination delegate shows. Its transport does nothing; subclasses give it
// meaning.
#pragma once

#include "app/PXPMediaCoordinationDelegate.h"
#include "base/SerialQueue.h"
#include "base/Size.h"
#include "media/time/AVMVideoFrameRate.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pellix {

class AVMImage;

class PXPMediaPlayer : public std::enable_shared_from_this<PXPMediaPlayer> {
public:
    using LoadCompletion = std::function<void(bool)>;
    using ImageCompletion = std::function<void(std::shared_ptr<AVMImage>)>;
    static constexpr uint64_t kNoFrame = uint64_t(INT64_MAX);

    PXPMediaPlayer();
    virtual ~PXPMediaPlayer();
    PXPMediaPlayer(const PXPMediaPlayer&) = delete;
    PXPMediaPlayer& operator=(const PXPMediaPlayer&) = delete;

    virtual void togglePlayPause() {}
    virtual void forcePause() {}
    virtual void advanceToNextFrame() {}
    virtual void retreatToPreviousFrame() {}
    virtual void seekToInitialFrame() {}
    virtual void seekToFinalFrame() {}
    // Faster playback forwards and backwards: nothing here.
    virtual void fastForward() {}
    virtual void rewind() {}
    // The base answers false.
    virtual void loadVideoFileAtURLForFFmpegPlayback(const std::filesystem::path& url,
                                                     const std::vector<std::filesystem::path>& audioFileURLs,
                                                     LoadCompletion completion);
    // The base answers null.
    virtual void asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageCompletion completion);
    // Works out the text (or frame number) for the frame on screen on "tc frame queue" and
    // hands it to the coordination delegate, unless the frame, the preferred type and what
    // they show are those of the last display.
    virtual void asynchronuslyUpdateVideoFrameNumberAndTimecodeDisplay();
    // A new clip: the next display is handed over whatever the last one was (the delegate has
    // cleared what it showed). Ordered with the displays on "tc frame queue".
    void forgetLastDisplay();
    // Off the caller's thread: the frame on screen as a PNG in the Desktop folder, named like the
    // playback window's snapshots after the clip and the time display of the frame; a taken name
    // gets a number. When it cannot be saved: one log line and kAVPSnapshotFailedMessage.
    void saveSnapshotOfShownFrame();

    double playbackLocation() const { return playbackLocation_.load(); }
    void setPlaybackLocation(double v) { playbackLocation_.store(v); }
    double playbackDuration() const { return playbackDuration_.load(); }
    void setPlaybackDuration(double v) { playbackDuration_.store(v); }
    bool pauseRendering() const { return pauseRendering_.load(); }
    void setPauseRendering(bool v) { pauseRendering_.store(v); }
    AVMVideoFrameRate videoFrameRate() const { return videoFrameRate_.load(); }
    virtual void setVideoFrameRate(AVMVideoFrameRate v) { videoFrameRate_.store(v); }
    AVMVideoFrameRate halfStepVideoFrameRate() const { return halfStepVideoFrameRate_.load(); }
    void setHalfStepVideoFrameRate(AVMVideoFrameRate v) { halfStepVideoFrameRate_.store(v); }
    bool halfStepTimecodePlayback() const { return halfStepTimecodePlayback_.load(); }
    void setHalfStepTimecodePlayback(bool v) { halfStepTimecodePlayback_.store(v); }
    uint64_t timecodeFrameOffset() const { return timecodeFrameOffset_.load(); }
    void setTimecodeFrameOffset(uint64_t v) { timecodeFrameOffset_.store(v); }
    Size videoDimensions() const;
    void setVideoDimensions(Size size);
    std::filesystem::path mediaFileURL() const;
    void setMediaFileURL(std::filesystem::path url);
    std::shared_ptr<SerialQueue> tcFrameNumberUpdateQueue() const { return tcFrameNumberUpdateQueue_; }
    uint64_t currentlyRenderedVideoFrame() const { return currentlyRenderedVideoFrame_.load(); }
    void setCurrentlyRenderedVideoFrame(uint64_t v) { currentlyRenderedVideoFrame_.store(v); }
    std::shared_ptr<PXPMediaCoordinationDelegate> mediaCoordinationDelegate() const;
    void setMediaCoordinationDelegate(std::weak_ptr<PXPMediaCoordinationDelegate> delegate);

    // The display of the frame with the type, as the delegate is told it: a frame number, or
    // a text. Types 1 and 2 count from the clip's start, the others add the timecode offset.
    struct Display {
        bool isFrameNumber = false;
        uint64_t frameNumber = 0;
        std::string text;
    };
    Display displayForFrame(uint64_t frame, AVMTimeDisplayType type) const;

private:
    std::atomic<double> playbackLocation_{0.0};
    std::atomic<double> playbackDuration_{0.0};
    std::atomic<bool> pauseRendering_{true};
    std::atomic<AVMVideoFrameRate> videoFrameRate_{0};
    std::atomic<AVMVideoFrameRate> halfStepVideoFrameRate_{0};
    std::atomic<bool> halfStepTimecodePlayback_{false};
    std::atomic<uint64_t> timecodeFrameOffset_{0};
    std::atomic<uint64_t> currentlyRenderedVideoFrame_{0};
    std::shared_ptr<SerialQueue> tcFrameNumberUpdateQueue_;
    mutable std::mutex mutex_;
    Size videoDimensions_;
    std::filesystem::path mediaFileURL_;
    std::weak_ptr<PXPMediaCoordinationDelegate> mediaCoordinationDelegate_;
    // "tc frame queue" only: what the last display showed.
    uint64_t lastDisplayedFrame_ = kNoFrame;
    AVMTimeDisplayType lastDisplayedType_ = kNoFrame;
    Display lastDisplay_;
};

} // namespace pellix
