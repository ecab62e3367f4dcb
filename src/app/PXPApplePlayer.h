// The application's platform media player: plays a clip through the platform media player (the
// picture on the delegate's view, every audio track under a per-track mix), reads the clip's rate,
// picture size and start timecode from the clip and its metadata, and follows the time with a
// periodic observer that drives the time display. Locations count in units of the clip's duration.
// As the frame-management delegate of an image-generator reader it shows each frame handed to it
// on its OpenGL view and asks the reader for the next.
#pragma once

#include "app/PXPApplePlayerDelegate.h"
#include "app/PXPApplePlayerPair.h"
#include "app/PXPMediaPlayer.h"
#include "base/Dictionary.h"
#include "base/Subscription.h"
#include "media/io/AVMAssetTrackFrameManagementDelegate.h"
#include "media/time/AVMFramesPerSeconds.h"

#include <optional>
#include <set>

namespace pellix {

class AVMAsset;
class AVMAssetTrackReader;
class AVPAudioPlayer;
class AVPImageGenerator;
class AVPOpenGLView;
class VideoFrameMailbox;

class PXPApplePlayer : public PXPMediaPlayer, public AVMAssetTrackFrameManagementDelegate {
public:
    using LoadReport = std::function<void(const Dictionary&)>;
    using TrackIndexes = std::set<size_t>;

    PXPApplePlayer() = default;
    ~PXPApplePlayer() override;

    // Loads the clip off the main thread and sets it up on it; the block hears how it went:
    // "loaded" YES once the picture (or, without one, the sound) is ready, "isPlayable" NO when
    // nothing of the clip plays. The audio files play with the clip, as tracks after its own.
    void loadVideoFileAtURLForAVPlayback(const std::filesystem::path& url,
                                         const std::vector<std::filesystem::path>& audioFileURLs,
                                         Dictionary metadata, std::weak_ptr<PXPApplePlayerDelegate> delegate,
                                         LoadReport loadCompletionBlock);
    void loadPlayerWithDelegate(std::weak_ptr<PXPApplePlayerDelegate> delegate, LoadReport playerLoadedBlock);
    // Main thread: the clip's facts, the view, the audio switches and the time observer.
    void setUpPlaybackOfPlayerPair(const std::shared_ptr<PXPApplePlayerPair>& pair);
    std::function<void(double seconds)> currentTimeObservationBlock();
    void configureAudioMixWithAudibleTrackIndicies(const TrackIndexes& indexes, double volume);
    void toggleEnabledStatusOfAudioTrackAtIndex(size_t index);
    void setTrackAudible(size_t index, bool audible);

    double volumeLevel() const;
    void setVolumeLevel(double level);
    void togglePlayPause() override;
    void forcePause() override;
    void pause();
    void playAtNormalRate();
    bool playbackInProgress() const;
    void advanceToNextFrame() override;
    void retreatToPreviousFrame() override;
    void seekToInitialFrame() override;
    void seekToFinalFrame() override;
    void stepForward();
    void stepBackward();
    void seekToBeginning();
    void seekToEnd();
    // Rate 2 from a slower one, else 2 faster; the picture moves without sound.
    void fastForward() override;
    // Rate -2 from a faster one, else 2 faster backwards.
    void rewind() override;
    void beginScrubbing();
    void endScrubbing();
    // The frame on screen saved as a PNG snapshot.
    void takeSnapShotOfVideo();
    // Seconds of the clip once it is set up; else 0.
    double duration() const;
    // Ticks of the duration's time scale for the seconds.
    int64_t scaledPlaybackTimeFromSeconds(double seconds) const;
    // Clamped to [0, duration].
    void updateCurrentTimeToSeconds(double seconds);
    size_t numberOfAudioTracks() const;
    Size nativeSize() const;
    // Ticks where the platform player stands; 0 without one.
    uint64_t playerLocation() const;
    // Exact seek to the ticks; the frame number and the time display follow its picture.
    void setPlayerLocation(uint64_t ticks);
    void asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageCompletion completion) override;

    std::shared_ptr<PXPApplePlayerPair> videoAVPair() const;
    double cachedFramesPerSecond() const;
    AVMFramesPerSeconds cachedAVMFps() const;
    int64_t cachedTimescale() const;
    TrackIndexes enabledAudioTrackIndexes() const;
    std::vector<std::shared_ptr<AVPAudioPlayer>> audioPlayers() const;
    Dictionary utilityMetadata() const;
    std::filesystem::path playerURL() const;

    // GUI thread: the view that shows the frames handed over (the platform window's, once a clip
    // with a picture is set up); not owned.
    void setPlaybackOpenGLView(AVPOpenGLView* view);
    // The reader asked for the next frame after each one handed over (an image-generator reader,
    // met as the reader framework's reader); none by default.
    std::shared_ptr<AVMAssetTrackReader> trackReader() const;
    void setTrackReader(std::shared_ptr<AVMAssetTrackReader> reader);
    // A generator a caller supplies for the clip; the player makes none itself.
    std::shared_ptr<AVPImageGenerator> imageGenerator() const;
    void setImageGenerator(std::shared_ptr<AVPImageGenerator> generator);

    // AVMAssetTrackFrameManagementDelegate: only enqueueFrame acts (any thread): a video frame
    // goes to the view, then the reader is asked for the next. There is no channel: no limit, no
    // minimum, and nothing to remove.
    void enqueueFrame(const FrameRef& frame) override;
    void simpleEnqueueFrame(const FrameRef&, uint64_t, uint64_t*) override {}
    void simpleDequeueFrame(const FrameRef&, uint64_t, uint64_t*, bool) override {}
    void enqueueFrameIntoChannelAtIndex(const FrameRef&, uint64_t, EnqueueCompletion) override {}
    void asynchronuslyDequeueFrame(const FrameRef&, uint64_t) override {}
    void asynchronuslyDequeueFrame(const FrameRef&, uint64_t, bool) override {}
    void asynchronuslyDequeueAllNonEmptyFramesFromChannelAtIndex(uint64_t, bool,
                                                                 std::function<void()>) override
    {
    }
    void asynchronuslyDequeueAllFramesFromChannelAtIndex(uint64_t, bool, std::function<void()>) override {}
    uint64_t channelMediaFrameLimit() const override { return uint64_t(INT64_MAX); }
    void updateChannelMediaFrameLimit(uint64_t) override {}
    uint64_t mediaFramesNeededForSmoothPlayback() const override { return 0; }

private:
    void report(const Dictionary& outcome);
    // Exact seek; the frame number and the time display follow once its picture is shown.
    void seekToSeconds(double seconds);
    // Any thread: the seek's answer; the newest seek's moves the display to the picture, and
    // then lets go of the frame it aimed at.
    void seekAnswered(uint64_t seek);
    // The frame the newest seek is on its way to, until the frame shown has moved there; else
    // the frame shown.
    uint64_t aimedFrame() const;
    // Main thread, soon: the frame number, the location and the time display read off the
    // picture where it stands then; `then` runs right after, while the player lives.
    void followPictureSoon(std::function<void()> then = {});
    // Pauses and shows the frame so many frames on, within the clip.
    void stepByFrames(int64_t frames);
    void readVideoFacts(const std::shared_ptr<PXPApplePlayerPair>& pair);
    void makeAudioSwitches(size_t tracks);
    void showPicture(const std::shared_ptr<PXPApplePlayerPair>& pair);

    mutable std::mutex mutex_;
    std::weak_ptr<PXPApplePlayerDelegate> delegate_;
    std::shared_ptr<PXPApplePlayerPair> videoAVPair_;
    std::unique_ptr<AVPPeriodicTimeObserver> timeObserverToken_;
    bool resumePlaybackAfterScrub_ = false;
    double cachedDurationSeconds_ = 0.0;
    int64_t cachedTimescale_ = 0;
    double cachedFramesPerSecond_ = 0.0;
    AVMFramesPerSeconds cachedAVMFps_;
    LoadReport loadCompletion_;
    std::filesystem::path playerURL_;
    std::vector<std::filesystem::path> audioFiles_;
    Dictionary utilityMetadata_;
    TrackIndexes enabledAudioTrackIndexes_;
    std::vector<std::shared_ptr<AVPAudioPlayer>> audioPlayers_;
    std::vector<Subscription> audioSwitches_;
    uint64_t lastObservedFrame_ = kNoFrame;
    uint64_t seeksAsked_ = 0;
    std::optional<uint64_t> aimedFrame_;
    std::shared_ptr<VideoFrameMailbox> playbackOpenGLView_;
    std::shared_ptr<AVMAssetTrackReader> trackReader_;
    std::shared_ptr<AVPImageGenerator> imageGenerator_;
};

} // namespace pellix
