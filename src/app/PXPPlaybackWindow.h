// The playback window built in code: under the black title bar, the menus, the video area and
// the transport panel. Arrow keys that no control takes step the timing slider.
#pragma once

#include "app/ui/PXPPlayerWindow.h"

class QMenuBar;
class QVBoxLayout;

namespace pellix {

class PXPPlaybackControllerView;

class PXPPlaybackWindow : public PXPPlayerWindow {
    Q_OBJECT
public:
    explicit PXPPlaybackWindow(QWidget* parent = nullptr);

    // Puts the view into the video area (reparented into it).
    void setVideoView(QWidget* view);
    QWidget* videoView() const { return videoView_; }
    PXPPlaybackControllerView* controller() const { return controller_; }
    QMenuBar* menuBar() const { return menuBar_; }
    // The height of everything in the window that is not picture: title bar, menus and panel.
    double chromeHeight() const;

signals:
    void closing(QWidget* window);
    // -1 for left and down, +1 for right and up.
    void arrowKeyStep(int direction);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QVBoxLayout* videoArea_ = nullptr;
    QWidget* videoView_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    PXPPlaybackControllerView* controller_ = nullptr;
};

} // namespace pellix
