// The application's frame-clock media player: plays a clip the multimedia reader decodes, its
// picture presented refresh by refresh on the host clock by the engine's frame player on the
// view it is given, and one audio channel player per audio channel. Position requests are
// served in the order made; its frame on screen drives the time display.
#pragma once

#include "app/PXPMediaPlayer.h"
#include "base/Dictionary.h"
#include "playback/AVPVideoTimecodeDelegate.h"
#include "playback/view/AVPOpenGLView.h"

#include <QPointer>

namespace pellix {

class AVPAudioPlayer;
class AVPCompositionPlayer;
class AVPVideoFramePlayer;

class PXPFramePlayer : public PXPMediaPlayer {
public:
    PXPFramePlayer();
    ~PXPFramePlayer() override;

    // Loads the clip and the audio files; the completion (on a global-queue thread) gets true once
    // the picture or the sound is ready, paused at the start, false when nothing plays.
    void loadVideoFileAtURLForFFmpegPlayback(const std::filesystem::path& url,
                                             const std::vector<std::filesystem::path>& audioFileURLs,
                                             LoadCompletion completion) override;
    // The view whose display link presents the picture; held weakly by the player.
    void setVideoView(AVPOpenGLView* view);

    void togglePlayPause() override;
    void forcePause() override;
    void advanceToNextFrame() override;
    void retreatToPreviousFrame() override;
    void seekToInitialFrame() override;
    // Ten frame durations before the end, as the playback window's last-frame action.
    void seekToFinalFrame() override;
    // Pauses and shows the frame at the location; requests are served in the order made.
    void resetVideoPlaybackPointToLocationInSeconds(double seconds, bool syncAudio);
    void resetPlaybackPointToLocationInSeconds(double seconds);
    void asynchronuslyRetrieveCurrentFrameImageWithCompletionHandler(ImageCompletion completion) override;
    Size nativeSize() const { return videoDimensions(); }
    size_t numberOfAudioTracks() const;

    std::vector<std::shared_ptr<AVPAudioPlayer>> audioPlayers() const;
    std::shared_ptr<AVPVideoFramePlayer> videoFramePlayer() const;
    std::shared_ptr<AVPCompositionPlayer> compositionPlayer() const;

    struct FrameReports;

private:
    void playersLoaded(const std::shared_ptr<AVPCompositionPlayer>& player, bool built);
    void presentOnView(const std::shared_ptr<AVPVideoFramePlayer>& video);

    mutable std::mutex mutex_;
    std::shared_ptr<AVPCompositionPlayer> composition_;
    std::shared_ptr<FrameReports> reports_;
    QPointer<AVPOpenGLView> view_; // GUI thread only
    std::vector<std::shared_ptr<AVPAudioPlayer>> audioPlayers_;
    size_t audioTracks_ = 0;
};

} // namespace pellix
