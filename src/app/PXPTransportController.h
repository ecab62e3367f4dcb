// The transport of the current clip: play/pause, steps, first and last frame, the timing slider,
// looping, the volume, the arrow-key monitor (seeks made while an arrow key is held leave the audio
// alone until the key is released) and the panel following playback. Main thread.
#pragma once

#include "media/time/AVMVideoFrameRate.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace pellix {

class AVPCompositionPlayer;
class PXPClipLoader;
class PXPPlaybackControllerView;

class PXPTransportController : public QObject {
    Q_OBJECT
public:
    // The player is always the loader's current one.
    PXPTransportController(const PXPClipLoader& loader, PXPPlaybackControllerView* controls);
    ~PXPTransportController() override;

    // Connects the panel's buttons and sliders and starts following playback.
    void connectControls();
    // Pauses while play is asked for (also while it waits for frames), else plays.
    void playPausePushed();
    // Play goes on after a wait for frames, unless it already has (a completion reported twice,
    // or play asked for meanwhile) or a pause, seek or step came since: it is never paused by it.
    void playAfterWaitForFrames();
    void stepForward();
    void stepBack();
    void resetPlaybackToFirstFrame();
    void resetPlaybackToLastFrame();
    void timingSliderClicked(bool mouseUp);
    // An arrow key moves the timing slider one frame; the picture follows, the audio on release.
    void stepTimingSlider(int direction);
    void toggleLoopPlayback();
    void setLoopPlayback(bool loop);
    bool loopPlayback() const { return loopPlayback_; }
    void muteAudio();
    void increaseAudioLevel();
    void decreaseAudioLevel();
    void audioSliderValueChanged();
    void updateAllAudioTracksToVolumeLevel(double level);
    void monitorKeyPressActions();
    bool directionalKeyPressed() const { return directionalKeyPressed_; }
    // Slider position and play/pause state follow playback.
    void updateInterfaceToMatchPlayback();
    // A clip without video has no frame reports: its position goes to this handler as frames
    // of 25 per second instead.
    using FrameReport = std::function<void(uint64_t frameNumber, AVMVideoFrameRate rate)>;
    void setFrameReportWithoutVideo(FrameReport report) { frameReportWithoutVideo_ = std::move(report); }
    // Where playback stands, in seconds: the video's presentation time, else (no video) the
    // position followed on the host clock since the last seek.
    double currentPosition() const;
    // The clip's length: the primary player's duration, else its longest track's.
    static double clipDuration(const AVPCompositionPlayer& player);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<AVPCompositionPlayer> player() const;
    void refreshVolumeIcon(double level);
    // One frame of the clip in seconds (1/25 s for a clip without video).
    double frameDuration() const;
    // Follows the position of a clip without video on the host clock (each interface tick).
    void followPositionWithoutVideo(const AVPCompositionPlayer& player, bool paused);

    const PXPClipLoader& loader_;
    PXPPlaybackControllerView* controls_;
    QTimer interfaceTimer_;
    bool loopPlayback_ = false;
    bool directionalKeyPressed_ = false;
    bool directionalKeyReleased_ = false;
    FrameReport frameReportWithoutVideo_;
    std::weak_ptr<AVPCompositionPlayer> followedPlayer_;
    double positionWithoutVideo_ = 0;
    double lastSeenLocation_ = -1;
    int64_t lastTickNs_ = 0;
};

} // namespace pellix
