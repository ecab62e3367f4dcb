// The application's own two media players and their windows: the frame-clock player and the
// platform media player. The item of a LoadVideoFileAtURL request (recognised by the clip loader)
// makes the platform player (for clips of the platform-framework utility) or the frame player the
// active one, brings its window to the front and loads the clip into it. It is the players' delegate: it shows their
// time display in their window and hands their audio tracks to the audio-tracks window.
#pragma once

#include "app/PXPApplePlayerDelegate.h"
#include "app/PXPApplePlayerView.h"
#include "app/PXPMediaCoordinationDelegate.h"
#include "app/PXPMediaWindow.h"
#include "app/PXPPlaybackItem.h"
#include "base/Dictionary.h"
#include "base/Guarded.h"

#include <QPointer>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace pellix {

class PXPApplePlayer;
class PXPFramePlayer;
class PXPMediaPlayer;

class PXPMediaPlayers : public PXPApplePlayerDelegate,
                        public PXPMediaCoordinationDelegate,
                        public std::enable_shared_from_this<PXPMediaPlayers> {
public:
    struct Hooks {
        std::function<AVMTimeDisplayType()> preferredTimeStampDisplayType;
        // GUI thread: a track's players for the audio-tracks window.
        std::function<void(uint64_t track, std::vector<std::shared_ptr<AVPAudioPlayer>>)> addAudioTrack;
        // GUI thread: the audio-tracks window's rows of the clip before go.
        std::function<void()> clearAudioTracks;
        // GUI thread: the display type a request asks for becomes the one shown.
        std::function<void(AVMTimeDisplayType)> establishTimeDisplayType;
    };

    explicit PXPMediaPlayers(Hooks hooks);
    ~PXPMediaPlayers() override;

    // GUI thread, at launch: the players, their windows (hidden), and this as their delegate.
    void awakeFromNib();
    // GUI thread: a request has been accepted; its clip is not loaded yet.
    void loadRequested();
    // GUI thread: the platform player for a clip of the platform-framework utility, else the
    // frame player, becomes the active one and loads the recognised item.
    void loadPlaybackItem(const PXPPlaybackItem& item);

    std::shared_ptr<PXPMediaPlayer> activePlayer() const { return activePlayer_; }
    QWidget* activeWindow() const { return activeWindow_; }
    std::shared_ptr<PXPApplePlayer> applePlayer() const { return applePlayer_; }
    std::shared_ptr<PXPFramePlayer> framePlayer() const { return framePlayer_; }

    // The test probe's view: which player is active and what it shows; the readings of its
    // picture only `withPicture`.
    QVariantMap probeState(bool withPicture) const;
    // False for a control it does not know ("media..." controls act on the active player).
    bool performProbeControl(const QString& control, double value);

    // PXPApplePlayerDelegate
    PXPApplePlayerView* playerView() override;
    void playbackMechanismsSuccessfullyBuiltForPlayer(PXPApplePlayer& player) override;
    // PXPMediaCoordinationDelegate
    void videoLoadedWithDimensions(Size dimensions) override;
    void videoLoadedWithMetadata(const Dictionary& metadata) override;
    AVMTimeDisplayType preferredTimeStampDisplayType() const override;
    void establishNativeTimeStampDisplayType(AVMTimeDisplayType type) override;
    void frameNumberOfMostRecentleyPlayedFrame(uint64_t frameNumber) override;
    void timecodeStringForMostRecentlyPlayedFrame(const std::string& text) override;
    void audioChannelPlayers(std::vector<std::shared_ptr<AVPAudioPlayer>> players,
                             uint64_t loadedForTrack) override;
    void slideActionEnded() override;

private:
    void showText(const std::string& text);
    PXPMediaWindow::Transport applePlayerTransport();
    PXPMediaWindow::Transport framePlayerTransport();
    // GUI thread: the number of frames of the clip in the active player; 0 while unknown.
    uint64_t frameCountOfActiveClip() const;
    // GUI thread: the active window's slider spans the clip.
    void clipLoaded();
    // Test probe: the slider pressed, moved to the frame and let go; a window action triggered.
    void dragSliderTo(int frame);
    bool triggerWindowAction(const QString& control);

    Hooks hooks_;
    std::shared_ptr<PXPApplePlayer> applePlayer_;
    std::shared_ptr<PXPFramePlayer> framePlayer_;
    std::unique_ptr<PXPMediaWindow> appleWindow_;
    std::unique_ptr<PXPMediaWindow> frameWindow_;
    QPointer<PXPApplePlayerView> appleView_;
    QPointer<AVPOpenGLView> frameView_;
    std::shared_ptr<PXPMediaPlayer> activePlayer_;
    QPointer<PXPMediaWindow> activeWindow_;
    Guarded<std::string> shownText_;
    Guarded<bool> loaded_{false};
    Guarded<bool> loadFailed_{false};
    uint64_t audioRows_ = 0; // GUI thread
};

} // namespace pellix
