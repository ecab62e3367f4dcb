// The player's windows: the playback window with its video view and transport panel, the
// audio-tracks, metadata and help windows and the alerts. Opens, titles and sizes the playback
// window for a configured clip and keeps the clip's natural and playback dimensions. Main thread.
#pragma once

#include "app/PXPWindowSizing.h"
#include "base/Size.h"

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

class QAction;
class QMessageBox;
class QWidget;

namespace pellix {

class AVPCompositionPlayer;
class AVPOpenGLView;
class PXPAudioWindowController;
class PXPHelpWindow;
class PXPMetadataWindowController;
class PXPPlaybackControllerView;
class PXPPlaybackWindow;
struct PXPPlaybackItem;

class PXPPlaybackWindows {
public:
    // The playback window and its view; the other windows come with createWindows().
    PXPPlaybackWindows();
    ~PXPPlaybackWindows();
    PXPPlaybackWindows(const PXPPlaybackWindows&) = delete;
    PXPPlaybackWindows& operator=(const PXPPlaybackWindows&) = delete;

    // The audio-tracks, metadata and help windows (none shown).
    void createWindows();
    void loadTheHelpFile();
    void openTheHelpFile();
    void toggleVisibilityForWindow(QWidget* window);
    void showCouldNotPlayAlert();
    void showSnapshotFailedAlert();

    // Wires the clip's video player to the view, opens, titles and sizes the window and adds the
    // audio rows. A clip without video gets the window with its controls over a black area.
    void showConfiguredClip(const std::shared_ptr<AVPCompositionPlayer>& player, const PXPPlaybackItem& item);
    // The clip's picture part alone: the view takes its video player (or black without one) at the
    // clip's shape; done ahead of the configured clip, and again by it, which then changes nothing.
    void showClipPicture(const std::shared_ptr<AVPCompositionPlayer>& player, const PXPPlaybackItem& item);
    void configureAndOpenPlaybackWindow(const std::shared_ptr<AVPCompositionPlayer>& player,
                                        const PXPPlaybackItem& item);
    void addAudioTrackRows(const std::shared_ptr<AVPCompositionPlayer>& player);
    void setActiveWindowTitle(const std::string& title);

    PXPWindowFrame scaleSizeToFitTheScreen(Size size) const;
    void changeTheAspectRatio(uint64_t a, uint64_t b);
    // The clip's own ratio (nothing before a clip brought its dimensions).
    void changeToDefaultAspectRatio();
    void sizePlaybackWindowToHalfSize(const std::shared_ptr<AVPCompositionPlayer>& player);
    void sizePlaybackWindowToFitScreen(const std::shared_ptr<AVPCompositionPlayer>& player);
    void sizePlaybackWindowToActualSize(const std::shared_ptr<AVPCompositionPlayer>& player);
    void setDefaultAspectAction(QAction* action) { defaultAspectAction_ = action; }

    PXPPlaybackWindow* window() const { return window_.get(); }
    AVPOpenGLView* openGLView() const { return openGLView_; }
    PXPPlaybackControllerView* controls() const;
    QWidget* activeWindow() const;
    PXPAudioWindowController* audioWindowController() const { return audioWindowController_.get(); }
    PXPMetadataWindowController* metadataWindowController() const { return metadataWindowController_.get(); }

private:
    Size videoSize(const std::shared_ptr<AVPCompositionPlayer>& player) const;
    // The sizing for the screen the playback window is on.
    PXPWindowSizing sizing() const;
    PXPWindowFrame activeWindowFrame() const;
    void setActiveWindowFrame(const PXPWindowFrame& frame);

    std::unique_ptr<PXPPlaybackWindow> window_;
    AVPOpenGLView* openGLView_ = nullptr; // inside window_
    QPointer<PXPPlaybackWindow> activeWindow_;
    QPointer<QMessageBox> alert_;
    QAction* defaultAspectAction_ = nullptr;
    std::unique_ptr<PXPAudioWindowController> audioWindowController_;
    std::unique_ptr<PXPMetadataWindowController> metadataWindowController_;
    std::unique_ptr<PXPHelpWindow> helpWindow_;
    std::optional<Size> naturalDimensions_;
    std::optional<Size> playbackDimensions_;
};

} // namespace pellix
