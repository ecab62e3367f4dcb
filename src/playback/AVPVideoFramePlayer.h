// The clock-driven player of a decoded video track. It reads channel 0 of a track pipeline that a
// reader fills with video frames and is the data source of the video view: on every display
// refresh it chooses the frame that belongs to the refresh on the clip's exact time line, keeps the
// buffered frames moving, pauses for buffering when decoding falls behind, detects the end, and
// reports each frame shown to its render and timecode delegates. Seeks are queued as shuttle
// requests (one carried out, one waiting) and carried out on the player's frame queue and by the
// following refreshes, whichever comes first.
#pragma once

#include "base/DisplayLink.h"
#include "base/ErrorStatus.h"
#include "base/Size.h"
#include "media/model/AVMVideoPlaybackDataSource.h"
#include "media/time/AVMFramesPerSeconds.h"
#include "media/time/AVMVideoFrameRate.h"
#include "playback/AVPBufferingPause.h"
#include "playback/AVPFrameChoice.h"
#include "playback/AVPPlayer.h"
#include "playback/AVPTimeLine.h"
#include "playback/AVPVideoPlayerProtocol.h"
#include "playback/audio/AVPSinkClockFollower.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pellix {

class AVMAsset;
class AVMAssetTrackChannel;
class AVMAssetTrackIOPipeline;
class AVMMediaFrame;
class AVMVideoMediaFrame;
class AVPBufferedShuttleRequest;
class AVPFrameSeeking;
class AVPFrameSteps;
class AVPPlayTimePresentation;
class AVPVideoBufferingDelegate;
class AVPVideoFrameRenderDelegate;
class AVPVideoTimecodeDelegate;
class SerialQueue;

class AVPVideoFramePlayer : public AVPPlayer,
                            public AVPVideoPlayerProtocol,
                            public AVMVideoPlaybackDataSource {
public:
    using FrameRef = std::shared_ptr<AVMVideoMediaFrame>;

    // inTimeOfFirstFrame while the first frame starts at natural time 0 (or is not known yet).
    static constexpr double kFirstFrameStartsAtZero = -5555.0;
    // Within this many seconds of the end a missing frame does not pause for buffering, and
    // buffered frames reaching this close to the end end a buffering pause.
    static constexpr double kBufferingMargin = AVPFrameChoice::kBufferingMargin;
    // Frames decoded ahead before play starts from a paused frame, so that none of the first
    // is skipped while the decoder gets going.
    static constexpr uint64_t kPreRollFrames = AVPBufferingPause::kPreRollFrames;
    static constexpr int64_t kPreRollLimitNs = AVPBufferingPause::kPreRollLimitNs;

    // An unconfigured player: no pipeline, paused, scale factor 1. Use a factory, or make_shared
    // and setVideoTrackPipeline.
    AVPVideoFramePlayer();
    // Calls the handlers of the seeks still queued with false; no callback of this player runs
    // after the destructor has returned.
    ~AVPVideoFramePlayer() override;

    // Factories: a player over the pipeline's video channel (channel 0 of its track), at the
    // track's natural rate, 0.0 to the track's duration. The FFmpeg factory takes the size from
    // its reader's facts (zero, and no duration, when the reader found no stream); the others
    // take the decoded size given.
    static std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerWithTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                 Size videoDimensions);
    static std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerWithFFMAssetTrackIOPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline);
    static std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerWithAppleVideoTrackPipeLine(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                           Size videoDimensions);
    static std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerWithREDVideoTrackPipeLine(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                         Size videoDimensions);
    static std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerWithADBAssetVolumeTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                               Size decodedVideoDimensions);
    static std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerWithARRAssetVolumeTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                               Size decodedVideoDimensions);
    static std::shared_ptr<AVPVideoFramePlayer>
    videoPlayerWithImageVolumeTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                            Size decodedVideoDimensions);

    // --- Presentation (the view's display-link thread) ---
    // Chooses and delivers the frame for the refresh the stamp describes. Never decodes or waits.
    void requestVideoFrameCorrespondingToClockTimeStamp(const DisplayTimeStamp& timeStamp) override;
    // Always false.
    bool suppressPlayback() override;
    // Whole frames per second of videoFrameRate (30 for 29.97); 0.0 without video.
    double playbackFrameRate() override;
    // Tells the reader how wide the view shows the pictures.
    void setPresentationPixelSize(Size size) override;

    // --- Seeking ---
    // Queues a seek to the presentation time and returns at once; the player pauses and stays
    // paused. The handler is called exactly once: true when the frame for the time is shown,
    // false when the seek was replaced while waiting, could not be carried out, or the player
    // went away first. A seek made while one is carried out waits; a later one replaces it.
    void updatePlaybackLocationToTimeStamp(double timeStamp,
                                           CompletionHandler completionHandler = {}) override;
    // Ends the request when it is the one carried out and starts the waiting one.
    void shuttleRequestCameToAnEnd(const std::shared_ptr<AVPBufferedShuttleRequest>& request);
    std::shared_ptr<AVPBufferedShuttleRequest> pendingShuttleRequest() const;
    std::shared_ptr<AVPBufferedShuttleRequest> waitingShuttleRequest() const;
    // The start of the frame a seek to the time shows (the time itself without a time line).
    double frameStartForTimeStamp(double timeStamp) const;

    // Plays with the frame at the current location presented at the host time.
    void playMediaAtHostTime(int64_t hostTimeNs) override;
    // Also ends a wait for frames (a pre-roll, or a pause for buffering in play) without telling
    // the buffering delegate: a pause asked for stays, however soon the frames come.
    void forcePause() override;
    // From the next start on, the picture's clock runs on the sound's sink clock.
    void followSinkClock(std::shared_ptr<const AVPSinkClockFollower> sinkClock);

    // --- AVPVideoPlayerProtocol ---
    AVMFramesPerSeconds framesPerSeconds() const override;
    AVMVideoFrameRate videoFrameRate() const override;
    // 0 stops all presentation.
    void setVideoFrameRate(AVMVideoFrameRate code) override;
    AVMVideoFrameRate playbackVideoFrameRate() const override;
    // Also sets playbackFPS and globalScaleFactor.
    void setPlaybackVideoFrameRate(AVMVideoFrameRate code) override;
    std::shared_ptr<AVPVideoTimecodeDelegate> timecodeDelegate() const override;
    void setTimecodeDelegate(std::weak_ptr<AVPVideoTimecodeDelegate> delegate) override;
    Size videoDimensions() const override;
    // On a background thread: the frame shown as "Pellix Snap Shot-<UTC date>.png" in the Desktop
    // folder (a taken name gets a number); kAVPSnapshotFailedMessage when it cannot be saved.
    void takeSnapShotOfCurrentFrame() override;
    // Forward: the next buffered frame, or the frame a little over one frame on; nothing at the
    // end. Back: a kept frame when there is one, else a seek to one frame before the frame shown
    // that keeps the frames decoded on the way (as many as the recently shown part of the budget
    // holds), so the steps after it need no decoding; nothing at the first frame.
    void stepToNextVideoFrame() override;
    void stepToPriorVideoFrame() override;
    void tiePlaybackToView(void* view) override;
    void asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageHandler handler) override;

    // --- Delegates (held weakly) ---
    std::shared_ptr<AVPVideoFrameRenderDelegate> videoFrameRenderDelegate() const;
    void setVideoFrameRenderDelegate(std::weak_ptr<AVPVideoFrameRenderDelegate> delegate);
    std::shared_ptr<AVPVideoBufferingDelegate> bufferingDelegate() const;
    void setBufferingDelegate(std::weak_ptr<AVPVideoBufferingDelegate> delegate);

    // --- The time line ---
    // The rate the clock runs at: the track's exact rate while playback runs at the clip's own
    // rate code, else the playback rate.
    AVPTimeLine timeLine() const;
    // Index of the frame counted from the clip's first frame (what the timecode delegate is told).
    uint64_t frameNumberForFrame(const AVMMediaFrame& frame) const;
    // The frame's presentation time on the time line, in seconds.
    double presentationTimeForFrame(const AVMMediaFrame& frame) const;
    // The frame's natural in-time relative to the first frame.
    double adjustedInTimeForFrame(const AVMMediaFrame& frame) const;
    // Where the clock stands at the host time: while playing, the time since the resume plus
    // the location resumed from; while paused, playbackLocation.
    double presentationTimeAtHostTime(int64_t hostTimeNs) const;

    // --- State ---
    // Never set: reads null.
    std::shared_ptr<AVMAsset> mediaAsset() const;
    std::shared_ptr<AVMAssetTrackIOPipeline> videoTrackPipeline() const;
    // What the factories do: the pipeline's track at its natural rate, 0.0 to its duration.
    void playTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline, Size videoDimensions);
    // Takes the pipeline and channel 0 of its track.
    void setVideoTrackPipeline(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline);
    std::shared_ptr<AVMAssetTrackChannel> videoChannel() const;
    void setFramesPerSeconds(AVMFramesPerSeconds fps);
    void setVideoDimensions(Size size);
    AVMFramesPerSeconds playbackFPS() const;
    // 600000 ÷ playbackFPS.frames (natural 1/600-s ticks per presentation frame); 1 unset.
    uint64_t globalScaleFactor() const;

    FrameRef firstFrame() const;
    // The frame shown when the clock first passed the end; null until then.
    FrameRef lastFrame() const;
    // The frame on screen.
    FrameRef lastRenderedFrame() const;
    // While playing, since the player was made: frames put on screen, and frames the clock
    // passed over without showing them.
    uint64_t framesShownPlaying() const;
    uint64_t framesSkippedPlaying() const;

    bool videoFrameSearchInProgress() const;
    bool pausedLastRender() const;
    bool firstTangibleFrameDisplayed() const;
    // The first frame is taken from the channel within one refresh: never true between refreshes.
    bool findingFirstTangibleFrame() const;
    bool pausedForBuffering() const;
    // True when play may start now: the frames from the current location on are decoded
    // kPreRollFrames ahead (or to the end, or as far as the channel holds; a reader decoding side
    // by side may hold that many for a start, and the first frames played after it, beyond its
    // usual limit), or a wait for frames just ended to ask for this play, or the player has no
    // buffering delegate to ask for play later. Otherwise the player pauses for buffering until
    // they are, or for kPreRollLimitNs at most (the first start's counted from the first
    // picture), and then tells its delegate; in the first second of play the frames that come
    // late are shown in turn, late, rather than passed over.
    bool readyToPlayOrPreRoll();
    // The host time the load's first picture showed, until play first starts; 0 otherwise.
    int64_t firstPictureHostNs() const;
    // Host seconds of the first refresh after the last resume / the last pause.
    double clockTimeAtUnpause() const;
    double clockTimeAtLastPause() const;
    // playbackLocation at the last resume.
    double renderOffset() const;
    // Natural in-time of the first frame when above 0, else kFirstFrameStartsAtZero.
    double inTimeOfFirstFrame() const;
    // "frame queue": seek look-ups and the deliveries that follow them.
    std::shared_ptr<SerialQueue> frameRetrievalQueue() const;

    struct State;

private:
    using RequestRef = std::shared_ptr<AVPBufferedShuttleRequest>;

    // True when the pending request's look-up goes on in a later step, which ends the search.
    bool presentWhilePaused(int64_t nowNs, const RequestRef& pending);
    // While paused, a frame on screen that its reader decoded smaller than full size is decoded
    // again at full size, off the refresh thread, and takes its place when playback is still
    // paused on it.
    void showFullPictureOfFrameOnScreen();
    // Stopped at the end before the last frames were decoded (the clock ran past them), the
    // picture becomes the last frame once it is there; the frames before it are released
    // meanwhile, so that a full channel does not keep it out.
    void catchUpWithTheLastFrameAtTheEnd();
    // Shows the first buffered frame once the channel holds enough; true from the refresh after.
    bool allVideoPlaybackMechanismsAreConfigured(const std::shared_ptr<AVMAssetTrackIOPipeline>& pipeline,
                                                 const std::shared_ptr<AVMAssetTrackChannel>& channel,
                                                 int64_t nowNs);
    // Shows the first buffered frame; nowNs dates the first picture.
    void attemptToLocateIndexOfFirstTangibleFrame(int64_t nowNs);
    // The seek look-up for the request being carried out (AVPFrameSeeking).
    void locateFrameCorrespondingToScrubRequest(const RequestRef& request);

    std::shared_ptr<State> state_;
    // The player's jobs, working on its state: seeks, steps, and the refreshes while playing.
    std::unique_ptr<AVPFrameSeeking> seeking_;
    std::unique_ptr<AVPFrameSteps> steps_;
    std::unique_ptr<AVPPlayTimePresentation> playing_;
};

} // namespace pellix
